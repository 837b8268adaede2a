#include "common/files/FileSet.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/files/TemporaryFile.h"
#include "common/files/TextFile.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* JournalExt = ".saving";
constexpr auto LockLimit = std::chrono::seconds(5);

fs::path FolderOf(const std::string& FileName)
{
    const fs::path folder = fs::path(FileName).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Polled, so that a program that hangs in a save costs the next one a message, not its
// main thread. A folder whose system has no locks is used without.
void LockFolder(const TFileDescriptor& Folder, const fs::path& Name)
{
    const auto deadline = std::chrono::steady_clock::now() + LockLimit;
    while (flock(Folder.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw EFileError(Format(Tr("\"%s\" is locked by another program."), Name.c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// One entry per temporary, each ending in a NUL, which no file name holds: its name when
// it lies in the set's folder (so a folder moved after a crash still completes), else
// its full path (a file of the set that is a link to another folder).
std::string JournalText(const std::vector<std::unique_ptr<TTemporaryFile>>& Temporaries, const fs::path& Folder)
{
    std::string text;
    for (const auto& temporary : Temporaries) {
        const fs::path& path = temporary->Path();
        text += path.parent_path() == Folder ? path.filename().string() : fs::absolute(path).string();
        text += '\0';
    }
    return text;
}

// Redoes the renames of a committed save. A temporary that is gone was renamed already.
void RollForward(const fs::path& Journal, const fs::path& Folder)
{
    const std::string text = ReadFileBytes(Journal.string());
    std::set<fs::path> folders { Folder };
    for (size_t start = 0, end = 0; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        fs::path temporary(text.substr(start, end - start));
        if (temporary.is_relative())
            temporary = Folder / temporary;
        // Only a temporary is ever renamed, and only over the file it was made for.
        const std::string target = TargetOfTemporary(temporary.filename().string());
        if (target.empty())
            continue;
        const fs::path targetPath = temporary.parent_path() / target;
        if (rename(temporary.c_str(), targetPath.c_str()) != 0 && errno != ENOENT)
            ThrowReadError(targetPath.string(), SystemReason(errno));
        folders.insert(temporary.parent_path());
    }
    for (const fs::path& folder : folders)
        SyncFolder(folder);
    if (unlink(Journal.c_str()) != 0 && errno != ENOENT)
        ThrowReadError(Journal.string(), SystemReason(errno));
    SyncFolder(Folder);
}

// The names whose temporaries belong to the set, by folder: each file, the file a link
// of the set names, and the journal.
std::map<fs::path, std::set<std::string>> SetNames(const std::vector<std::string>& FileNames, const fs::path& Journal)
{
    std::map<fs::path, std::set<std::string>> names;
    for (const std::string& fileName : FileNames) {
        names[FolderOf(fileName)].insert(fs::path(fileName).filename().string());
        const fs::path target = WriteTarget(fileName);
        names[target.parent_path()].insert(target.filename().string());
    }
    names[Journal.parent_path()].insert(Journal.filename().string());
    return names;
}

// Removes the set's temporaries that no journal names: those of a save cut short before
// its commit. A folder that cannot be listed or changed keeps them; they are never read.
void RemoveTemporaries(const std::map<fs::path, std::set<std::string>>& Names)
{
    for (const auto& [folder, targets] : Names) {
        std::error_code ec;
        std::vector<fs::path> found;
        for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec))
            if (targets.contains(TargetOfTemporary(entry->path().filename().string())))
                found.push_back(entry->path());
        for (const fs::path& temporary : found)
            unlink(temporary.c_str());
    }
}

} // namespace

std::string FileSetJournal(const std::string& FirstFile)
{
    return (FolderOf(FirstFile) / ("." + fs::path(FirstFile).filename().string() + JournalExt)).string();
}

TFileSetLock::TFileSetLock(const std::vector<std::string>& FileNames)
{
    if (FileNames.empty())
        return;
    const fs::path folder = FolderOf(FileNames.front());
    Folder.Reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Folder)
        LockFolder(Folder, folder);
    const fs::path journal = FileSetJournal(FileNames.front());
    struct stat status { };
    if (lstat(journal.c_str(), &status) == 0)
        RollForward(journal, folder);
    RemoveTemporaries(SetNames(FileNames, journal));
}

void WriteFileSet(const TFileSetLock& /*Lock*/, const std::vector<TFileContent>& Files)
{
    if (Files.empty())
        return;
    const fs::path folder = FolderOf(Files.front().FileName);
    std::vector<std::unique_ptr<TTemporaryFile>> temporaries;
    std::set<fs::path> folders { folder };
    for (const TFileContent& file : Files) {
        temporaries.push_back(std::make_unique<TTemporaryFile>(WriteTarget(file.FileName), file.FileName));
        temporaries.back()->Write(file.Bytes);
        folders.insert(temporaries.back()->Target().parent_path());
    }
    // The temporaries' names reach the disk before the journal that names them.
    for (const fs::path& each : folders)
        SyncFolder(each);

    // The commit: from the journal's rename on, the new set holds.
    TTemporaryFile journal(FileSetJournal(Files.front().FileName), Files.front().FileName);
    journal.Write(JournalText(temporaries, folder));
    journal.Rename();
    SyncFolder(folder);
    for (const auto& temporary : temporaries)
        temporary->Keep();

    for (const auto& temporary : temporaries)
        temporary->Rename();
    for (const fs::path& each : folders)
        SyncFolder(each);
    // The renames are on disk: a journal that stayed would find nothing left to do.
    unlink(journal.Target().c_str());
    SyncFolder(folder);
}
