#pragma once
// The pieces a file write is made of: a new file beside the one it replaces, named
// ".NAME.tmp-PID-N", written and synced in full before anything renames it over NAME. A
// save of one file or of a whole set of files (FileSet.h) is built from them.
#include "common/base/FileDescriptor.h"

#include <filesystem>
#include <string>
#include <string_view>

/// The file that writing FileName replaces: the file a link names (so the link itself
/// stays), else FileName itself; always with a folder part.
std::filesystem::path WriteTarget(const std::string& FileName);

/// The name of the file a temporary named Name was made for; empty when Name is none.
std::string TargetOfTemporary(std::string_view Name);

/// Throws EFileError "Cannot create file" naming FileName with the system's reason.
[[noreturn]] void ThrowWriteError(const std::string& FileName, int Error);

/// Throws EFileError "Cannot open file" naming FileName with Reason.
[[noreturn]] void ThrowReadError(const std::string& FileName, const std::string& Reason);

/// The system's text for an errno value.
std::string SystemReason(int Error);

/// Makes renames and removals in Folder durable; a folder that cannot be synced is no
/// write failure.
void SyncFolder(const std::filesystem::path& Folder);

class TTemporaryFile {
public:
    /// Creates a new file beside Target. FileName is the name errors give. Throws
    /// EFileError; a Target that is a folder is refused here, before anything is written.
    TTemporaryFile(const std::filesystem::path& Target, std::string FileName);
    /// Removes the file unless it was renamed or kept.
    ~TTemporaryFile();
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    /// Writes Bytes with the old file's access rights, syncs and closes. Throws EFileError.
    void Write(std::string_view Bytes);
    /// Renames the file over its target. Throws EFileError; the file then stays.
    void Rename();
    /// Leaves the file in place when this object goes.
    void Keep() { Kept = true; }

    const std::filesystem::path& Path() const { return TempPath; }
    const std::filesystem::path& Target() const { return TargetPath; }

private:
    TFileDescriptor File;
    std::filesystem::path TargetPath;
    std::filesystem::path TempPath;
    std::string FileName;
    bool Kept = false;
};
