#include "common/files/RecentList.h"

#include "common/base/Errors.h"
#include "common/base/Paths.h"
#include "common/files/FileLock.h"
#include "common/files/IniFile.h"
#include "common/files/TextFile.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* Section = "Recent";

std::string LowerCase(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return std::tolower(c); });
    return Text;
}

} // namespace

TRecentList::TRecentList(const std::string& Name)
    : TRecentList(Name, UserConfigDir())
{
}

TRecentList::TRecentList(const std::string& Name, const fs::path& Folder)
    : File(Folder / LowerCase(Name) / "recent.ini")
{
    Reload();
}

void TRecentList::Reload()
{
    if (File.empty())
        return;
    List.clear();
    try {
        const TIniFile ini(File.string());
        for (size_t i = 1; i <= MaxEntries; ++i)
            if (const std::string key = std::to_string(i); ini.ValueExists(Section, key))
                List.push_back(ini.ReadString(Section, key, ""));
    } catch (const EFileError&) {
        // A list that cannot be read only costs the user the menu's shortcuts.
    }
}

std::vector<std::pair<std::string, size_t>> TRecentList::MenuEntries() const
{
    std::vector<std::pair<std::string, size_t>> items;
    for (size_t i = 0; i < List.size(); ++i)
        if (!List[i].empty())
            items.emplace_back(List[i], i);
    return items;
}

void TRecentList::Add(const std::string& Entry)
{
    if (Entry.empty())
        return;
    if (File.empty()) {
        PutFirst(Entry);
        return;
    }
    std::error_code ec;
    fs::create_directories(File.parent_path(), ec);
    // Programs running side by side each read, change and write the list: one at a time,
    // or one of them writes back a list without the other's entry.
    const TFileLock lock(File.string() + ".lock");
    Reload();
    PutFirst(Entry);

    // The file holds the list alone, so it is written whole.
    std::string text = "[" + std::string(Section) + "]\r\n";
    for (size_t i = 0; i < List.size(); ++i)
        text += std::to_string(i + 1) + "=" + List[i] + "\r\n";
    WriteFileAtomic(File.string(), text);
}

void TRecentList::PutFirst(const std::string& Entry)
{
    std::erase(List, Entry);
    List.insert(List.begin(), Entry);
    if (List.size() > MaxEntries)
        List.resize(MaxEntries);
}
