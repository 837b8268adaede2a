#include "common/files/TextFile.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "common/files/TemporaryFile.h"
#include "common/files/TextLineReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

std::string TextLinesBytes(const std::vector<std::string>& Lines)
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
    return bytes;
}

void WriteTextLines(const std::string& FileName, const std::vector<std::string>& Lines)
{
    WriteFileAtomic(FileName, TextLinesBytes(Lines));
}

void WriteFileAtomic(const std::string& FileName, std::string_view Bytes)
{
    TTemporaryFile temporary(WriteTarget(FileName), FileName);
    temporary.Write(Bytes);
    temporary.Rename();
    SyncFolder(temporary.Target().parent_path());
}
