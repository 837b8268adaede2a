/*
 * Puts new content in a hidden file beside its target and renames it into place, so a reader finds
 * the old content or the new, never a part. The order is constructor, one Write, then Rename; a
 * temporary not marked as kept is removed by the destructor. TargetOfTemporary takes apart the
 * names the constructor builds, so both must change together.
 */
#include "common/files/TemporaryFile.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TemporaryMark = ".tmp-";

bool IsDigits(std::string_view Text)
{
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

fs::path WriteTarget(const std::string& FileName)
{
    fs::path target(FileName);
    std::error_code ec;
    // A rename onto a link would replace the link, so the file it leads to becomes the target. A
    // link that cannot be resolved stays the target itself.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    // "a.ini" becomes "./a.ini", giving callers a parent folder they can open.
    if (target.parent_path().empty())
        target = fs::path(".") / target;
    return target;
}

std::string TargetOfTemporary(std::string_view Name)
{
    // ".NAME.tmp-PID-N": the serial after the last "-", the process before it.
    const size_t serial = Name.rfind('-');
    if (!Name.starts_with('.') || serial == std::string_view::npos || !IsDigits(Name.substr(serial + 1)))
        return {};
    // The last mark counts, so a target may itself contain ".tmp-". In ".a.ini.tmp-12-3" serial is
    // 13 and process 6, leaving "12" as the process and "a.ini" as the result. A process below 2
    // would mean an empty target name.
    const size_t process = Name.substr(0, serial).rfind(TemporaryMark);
    if (process == std::string_view::npos || process < 2
        || !IsDigits(Name.substr(process + TemporaryMark.size(), serial - process - TemporaryMark.size())))
        return {};
    return std::string(Name.substr(1, process - 1));
}

std::string SystemReason(int Error)
{
    return std::generic_category().message(Error);
}

void ThrowWriteError(const std::string& FileName, int Error)
{
    throw EFileError(
        Format(Tr("Cannot create file \"%s\". %s"), VisibleText(FileName).c_str(), SystemReason(Error).c_str()));
}

void ThrowReadError(const std::string& FileName, const std::string& Reason)
{
    throw EFileError(Format(Tr("Cannot open file \"%s\". %s"), VisibleText(FileName).c_str(), Reason.c_str()));
}

void SyncFolder(const fs::path& Folder)
{
    // A rename is sure to outlast a crash only once its folder is synced. This is best effort:
    // failures are not reported.
    const TFileDescriptor folder(open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        fsync(folder.Get());
}

TTemporaryFile::TTemporaryFile(const fs::path& Target, std::string FileName)
    : TargetPath(Target)
    , FileName(std::move(FileName))
{
    // Renaming over a folder would fail only once the new file is complete.
    struct stat status { };
    if (stat(TargetPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        ThrowWriteError(this->FileName, EISDIR);
    // Shared by all objects, so threads of one process never try the same name at once.
    static std::atomic<unsigned> serial { 0 };
    for (int attempt = 0; attempt < 100 && !File; ++attempt) {
        TempPath = TargetPath.parent_path()
            / ("." + TargetPath.filename().string() + std::string(TemporaryMark) + std::to_string(getpid()) + "-"
                + std::to_string(serial++));
        File.Reset(open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        // A leftover with the same process number only costs a serial; any other error ends the
        // tries at once.
        if (!File && errno != EEXIST)
            break;
    }
    if (!File)
        ThrowWriteError(this->FileName, errno);
}

TTemporaryFile::~TTemporaryFile()
{
    if (!Kept)
        unlink(TempPath.c_str());
}

void TTemporaryFile::Write(std::string_view Bytes)
{
    struct stat old { };
    // The rename brings in a new file, so the old one's permission bits are copied first; a
    // private file would otherwise get default ones.
    if (stat(TargetPath.c_str(), &old) == 0)
        fchmod(File.Get(), old.st_mode & 07777);
    for (size_t written = 0; written < Bytes.size();) {
        const ssize_t put = write(File.Get(), Bytes.data() + written, Bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            ThrowWriteError(FileName, errno);
        // write may take fewer bytes than asked, so the loop goes on from there.
        written += static_cast<size_t>(put);
    }
    // The content must be on disk before Rename gives it the target's name. The descriptor is
    // closed afterwards, so Write cannot be called again.
    if (fsync(File.Get()) != 0 || File.Close() != 0)
        ThrowWriteError(FileName, errno);
}

void TTemporaryFile::Rename()
{
    if (rename(TempPath.c_str(), TargetPath.c_str()) != 0)
        ThrowWriteError(FileName, errno);
    // Set only on success, so that a failed rename still leaves the temporary to the destructor.
    Kept = true;
}
