#pragma once
// The per-user list of recently used projects: at most MaxEntries paths (without their
// extension), most recent first, each held once.
//
// The list of the program named Name lives in <Folder>/<name in lower case>/recent.ini,
// Folder being the per-user configuration folder unless a caller gives another: section
// "Recent", keys "1" (most recent) to "10". Add reads the file again first and writes it
// atomically, holding recent.ini.lock beside it meanwhile, so that programs running side
// by side do not drop each other's entries. A list that cannot be read is empty.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class TRecentList {
public:
    static constexpr size_t MaxEntries = 10; ///< older entries drop off the end

    /// A list in memory only, which never reads or writes a file: the headless programs
    /// have no menu to show it, and thousands of them started together would only
    /// queue on the file's lock.
    TRecentList() = default;
    /// The list of program Name (e.g. "Regsim"), read from the per-user configuration folder.
    explicit TRecentList(const std::string& Name);
    /// The same, kept under Folder instead.
    TRecentList(const std::string& Name, const std::filesystem::path& Folder);

    /// The file that holds the list; empty for a list in memory only.
    const std::filesystem::path& FileName() const { return File; }
    /// The entries as stored, most recent first (empty ones included).
    const std::vector<std::string>& Entries() const { return List; }
    /// The non-empty entries with their position in Entries, for the Open button's menu.
    std::vector<std::pair<std::string, size_t>> MenuEntries() const;

    /// Makes Entry the most recent one (an empty Entry is not stored) and writes the list.
    /// Throws EFileError when it cannot be written; the list in memory has it anyway.
    void Add(const std::string& Entry);
    /// Reads the list from its file again.
    void Reload();

private:
    void PutFirst(const std::string& Entry);

    std::filesystem::path File;
    std::vector<std::string> List;
};
