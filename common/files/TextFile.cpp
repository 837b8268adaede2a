#include "common/files/TextFile.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/files/TextLineReader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string SystemReason(int Error)
{
    return std::generic_category().message(Error);
}

[[noreturn]] void ThrowReadError(const std::string& FileName, const std::string& Reason)
{
    throw EFileError(Format(Tr("Cannot open file \"%s\". %s"), FileName.c_str(), Reason.c_str()));
}

[[noreturn]] void ThrowWriteError(const std::string& FileName, int Error)
{
    throw EFileError(Format(Tr("Cannot create file \"%s\". %s"), FileName.c_str(), SystemReason(Error).c_str()));
}

// Refuses what is no regular file or too large; Status describes the file.
void CheckReadable(const std::string& FileName, const struct stat& Status)
{
    if (S_ISDIR(Status.st_mode))
        ThrowReadError(FileName, SystemReason(EISDIR));
    // A pipe would wait for a writer for ever, and a device can stream without end.
    if (!S_ISREG(Status.st_mode))
        ThrowReadError(FileName, Tr("It is not a regular file."));
    if (static_cast<uint64_t>(Status.st_size) > MaxTextFileSize)
        ThrowReadError(FileName, Tr("The file is too large."));
}

// A new file beside Target, removed again unless the rename took it over.
class TTemporaryFile {
public:
    TTemporaryFile(const fs::path& Target, const std::string& FileName)
    {
        static std::atomic<unsigned> serial { 0 };
        for (int attempt = 0; attempt < 100 && !File; ++attempt) {
            Path = Target.parent_path()
                / ("." + Target.filename().string() + ".tmp-" + std::to_string(getpid()) + "-"
                    + std::to_string(serial++));
            File.Reset(open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!File && errno != EEXIST)
                break;
        }
        if (!File)
            ThrowWriteError(FileName, errno);
    }
    ~TTemporaryFile()
    {
        if (!Renamed)
            unlink(Path.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    TFileDescriptor File;
    fs::path Path;
    bool Renamed = false;
};

} // namespace

TFileDescriptor OpenTextFile(const std::string& FileName)
{
    // Looked at before opening, since opening a device may already act on it; and again
    // after, in case the name was replaced in between. Non-blocking, so that a pipe
    // replaced in between is refused instead of waited on.
    struct stat status { };
    if (stat(FileName.c_str(), &status) != 0)
        ThrowReadError(FileName, SystemReason(errno));
    CheckReadable(FileName, status);
    TFileDescriptor file(open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file)
        ThrowReadError(FileName, SystemReason(errno));
    if (fstat(file.Get(), &status) != 0)
        ThrowReadError(FileName, SystemReason(errno));
    CheckReadable(FileName, status);
    return file;
}

size_t ReadFileAt(const TFileDescriptor& File, const std::string& FileName, char* Data, size_t Size, uint64_t Offset)
{
    size_t used = 0;
    while (used < Size) {
        const ssize_t got = pread(File.Get(), Data + used, Size - used, static_cast<off_t>(Offset + used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowReadError(FileName, SystemReason(errno));
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    // The size was checked at opening, yet the file may grow while it is read.
    if (Offset + used > MaxTextFileSize)
        ThrowReadError(FileName, Tr("The file is too large."));
    return used;
}

std::string ReadFileBytes(const std::string& FileName)
{
    const TFileDescriptor file = OpenTextFile(FileName);
    struct stat status { };
    fstat(file.Get(), &status);
    // The size is only a hint: read to the end, one byte past the limit at most.
    std::string bytes(static_cast<size_t>(status.st_size) + 1, '\0');
    size_t used = 0;
    for (;;) {
        const size_t got = ReadFileAt(file, FileName, bytes.data() + used, bytes.size() - used, used);
        used += got;
        if (used < bytes.size())
            break;
        bytes.resize(std::min(bytes.size() * 2, MaxTextFileSize + 1));
    }
    bytes.resize(used);
    return bytes;
}

std::vector<std::string> ReadTextLines(const std::string& FileName, size_t MaxLines)
{
    TTextLineReader file(FileName);
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < MaxLines && file.Next(line))
        lines.push_back(std::move(line));
    return lines;
}

void WriteTextLines(const std::string& FileName, const std::vector<std::string>& Lines)
{
    size_t size = 0;
    for (const std::string& line : Lines)
        size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const std::string& line : Lines) {
        bytes += line;
        bytes += "\r\n";
    }
    WriteFileAtomic(FileName, bytes);
}

void WriteFileAtomic(const std::string& FileName, std::string_view Bytes)
{
    fs::path target(FileName);
    std::error_code ec;
    // Write through a link to the file it names, so the link itself stays.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    if (target.parent_path().empty())
        target = fs::path(".") / target;

    TTemporaryFile temporary(target, FileName);
    struct stat old { };
    if (stat(target.c_str(), &old) == 0)
        fchmod(temporary.File.Get(), old.st_mode & 07777);
    for (size_t written = 0; written < Bytes.size();) {
        const ssize_t put = write(temporary.File.Get(), Bytes.data() + written, Bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            ThrowWriteError(FileName, errno);
        written += static_cast<size_t>(put);
    }
    if (fsync(temporary.File.Get()) != 0 || temporary.File.Close() != 0)
        ThrowWriteError(FileName, errno);
    if (rename(temporary.Path.c_str(), target.c_str()) != 0)
        ThrowWriteError(FileName, errno);
    temporary.Renamed = true;
    // Make the rename itself durable; a folder that cannot be synced is no write failure.
    const TFileDescriptor folder(open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        fsync(folder.Get());
}
