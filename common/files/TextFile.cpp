#include "common/files/TextFile.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr char32_t ReplacementChar = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; its five unassigned bytes map to the C1 controls of the
// same value, as Windows itself decodes them, so every byte survives.
constexpr std::array<char16_t, 32> Cp1252High = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

void AppendUtf8(std::string& Out, char32_t C)
{
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

void AppendCp1252(std::string& Out, unsigned char Byte)
{
    AppendUtf8(Out, Byte >= 0x80 && Byte < 0xA0 ? Cp1252High[Byte - 0x80] : Byte);
}

constexpr int IncompleteSequence = -1;

// Length of the well-formed UTF-8 sequence at Bytes[I]; 0 when it is malformed, and
// IncompleteSequence when the bytes end inside a sequence that is well-formed so far.
int Utf8SequenceLength(std::string_view Bytes, size_t I)
{
    const auto lead = static_cast<unsigned char>(Bytes[I]);
    if (lead < 0x80)
        return 1;
    int length;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    for (int k = 1; k < length; ++k) {
        if (I + k >= Bytes.size())
            return IncompleteSequence;
        const auto next = static_cast<unsigned char>(Bytes[I + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        if (k == 1
            && ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) || (lead == 0xF0 && next < 0x90)
                || (lead == 0xF4 && next > 0x8F)))
            return 0;
    }
    return length;
}

// UTF-8 where the bytes are well-formed, a Windows-1252 character for every other byte.
std::string DecodeUtf8Mixed(std::string_view Bytes)
{
    std::string text;
    text.reserve(Bytes.size());
    for (size_t i = 0; i < Bytes.size();) {
        const int length = Utf8SequenceLength(Bytes, i);
        if (length > 0) {
            text.append(Bytes.substr(i, static_cast<size_t>(length)));
            i += static_cast<size_t>(length);
        } else {
            AppendCp1252(text, static_cast<unsigned char>(Bytes[i++]));
        }
    }
    return text;
}

std::string DecodeCp1252(std::string_view Bytes)
{
    std::string text;
    text.reserve(Bytes.size() * 2);
    for (const char byte : Bytes)
        AppendCp1252(text, static_cast<unsigned char>(byte));
    return text;
}

std::string DecodeUtf16(std::string_view Bytes, bool BigEndian)
{
    const auto unitAt = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(Bytes[i]);
        const auto b = static_cast<unsigned char>(Bytes[i + 1]);
        return BigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string text;
    text.reserve(Bytes.size());
    size_t i = 0;
    for (; i + 1 < Bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < Bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? ReplacementChar : unit);
    }
    if (i < Bytes.size())
        AppendUtf8(text, ReplacementChar); // a file cut inside its last character
    return text;
}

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

// Owns an open file descriptor.
class TDescriptor {
public:
    explicit TDescriptor(int Descriptor)
        : Fd(Descriptor)
    {
    }
    ~TDescriptor()
    {
        if (Fd >= 0)
            close(Fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    /// Closes now, reporting the error that a deferred write may only show here.
    int Close() { return close(std::exchange(Fd, -1)); }

    int Fd;
};

// A new file beside Target, removed again unless the rename took it over.
class TTemporaryFile {
public:
    TTemporaryFile(const fs::path& Target, const std::string& FileName)
    {
        static std::atomic<unsigned> serial { 0 };
        for (int attempt = 0; attempt < 100 && File.Fd < 0; ++attempt) {
            Path = Target.parent_path()
                / ("." + Target.filename().string() + ".tmp-" + std::to_string(getpid()) + "-"
                    + std::to_string(serial++));
            File.Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (File.Fd < 0 && errno != EEXIST)
                break;
        }
        if (File.Fd < 0)
            ThrowWriteError(FileName, errno);
    }
    ~TTemporaryFile()
    {
        if (!Renamed)
            unlink(Path.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    TDescriptor File { -1 };
    fs::path Path;
    bool Renamed = false;
};

} // namespace

std::string DecodeText(std::string_view Bytes)
{
    if (Bytes.starts_with("\xEF\xBB\xBF"))
        return DecodeUtf8Mixed(Bytes.substr(3));
    if (Bytes.starts_with("\xFF\xFE"))
        return DecodeUtf16(Bytes.substr(2), false);
    if (Bytes.starts_with("\xFE\xFF"))
        return DecodeUtf16(Bytes.substr(2), true);
    bool multiByte = false;
    for (size_t i = 0; i < Bytes.size();) {
        const int length = Utf8SequenceLength(Bytes, i);
        if (length == IncompleteSequence && multiByte)
            return DecodeUtf8Mixed(Bytes); // UTF-8 cut short: keep the rest readable
        if (length <= 0)
            return DecodeCp1252(Bytes);
        multiByte = multiByte || length > 1;
        i += static_cast<size_t>(length);
    }
    return std::string(Bytes);
}

std::vector<std::string> SplitLines(std::string_view Text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\r' && Text[i] != '\n')
            continue;
        lines.emplace_back(Text.substr(start, i - start));
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < Text.size())
        lines.emplace_back(Text.substr(start));
    return lines;
}

std::string ReadFileBytes(const std::string& FileName)
{
    const TDescriptor file(open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Fd < 0)
        ThrowReadError(FileName, SystemReason(errno));
    struct stat status { };
    if (fstat(file.Fd, &status) != 0)
        ThrowReadError(FileName, SystemReason(errno));
    if (S_ISDIR(status.st_mode))
        ThrowReadError(FileName, SystemReason(EISDIR));
    if (static_cast<uint64_t>(status.st_size) > MaxTextFileSize)
        ThrowReadError(FileName, Tr("The file is too large."));
    // The size is only a hint (the file may change under us): read to the end, never
    // beyond the limit.
    std::string bytes(std::min(static_cast<size_t>(status.st_size), MaxTextFileSize) + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > MaxTextFileSize)
                ThrowReadError(FileName, Tr("The file is too large."));
            bytes.resize(std::min(bytes.size() * 2, MaxTextFileSize + 1));
        }
        const ssize_t got = read(file.Fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowReadError(FileName, SystemReason(errno));
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    if (used > MaxTextFileSize)
        ThrowReadError(FileName, Tr("The file is too large."));
    bytes.resize(used);
    return bytes;
}

std::vector<std::string> ReadTextLines(const std::string& FileName)
{
    return SplitLines(DecodeText(ReadFileBytes(FileName)));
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
        fchmod(temporary.File.Fd, old.st_mode & 07777);
    for (size_t written = 0; written < Bytes.size();) {
        const ssize_t put = write(temporary.File.Fd, Bytes.data() + written, Bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            ThrowWriteError(FileName, errno);
        written += static_cast<size_t>(put);
    }
    if (fsync(temporary.File.Fd) != 0 || temporary.File.Close() != 0)
        ThrowWriteError(FileName, errno);
    if (rename(temporary.Path.c_str(), target.c_str()) != 0)
        ThrowWriteError(FileName, errno);
    temporary.Renamed = true;
    // Make the rename itself durable; a folder that cannot be synced is no write failure.
    const int dir = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}
