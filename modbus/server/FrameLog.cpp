/*
 * Turns a frame into one text line, stamped in local time, and appends it to the log file. Write
 * takes the time, then holds Lock while it tests the settings, builds the line with FormatLogTime
 * and writes it; SetFileName takes the same lock, so a new name applies from the next line on. A
 * disabled log or an empty name ends Write quietly, while a file error throws.
 */
#include "modbus/server/FrameLog.h"

#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "modbus/wire/ModbusUtils.h"

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// How many times the letter at Pos repeats, at most Limit.
size_t RunLength(std::string_view Text, size_t Pos, size_t Limit)
{
    size_t n = 1;
    while (n < Limit && Pos + n < Text.size() && Text[Pos + n] == Text[Pos])
        ++n;
    return n;
}

// Digits is the least width, not a limit: 7 with 2 gives 07, and 12 with 1 gives 12.
void AppendNumber(std::string& Text, int Value, size_t Digits)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", static_cast<int>(Digits), Value);
    Text += digits;
}

} // namespace

std::string FormatLogTime(std::string_view Format, std::chrono::system_clock::time_point Time)
{
    using namespace std::chrono;
    // floor rounds down for times before 1970 too, so the milliseconds left over stay within 0 to
    // 999.
    const auto wholeSeconds = floor<seconds>(Time);
    const time_t stamp = system_clock::to_time_t(wholeSeconds);
    const int millis = static_cast<int>(duration_cast<milliseconds>(Time - wholeSeconds).count());
    tm local {};
    localtime_r(&stamp, &local);
    std::string text;
    for (size_t i = 0; i < Format.size();) {
        const char c = Format[i];
        size_t n = 1;
        switch (c) {
        case 'y':
            n = RunLength(Format, i, 4);
            // Runs of one to three letters give two digits, and a fifth y starts a new run: yyyyy
            // in 2024 gives 202424.
            if (n >= 4)
                AppendNumber(text, local.tm_year + 1900, 4);
            else
                AppendNumber(text, (local.tm_year + 1900) % 100, 2);
            break;
        case 'm':
            n = RunLength(Format, i, 2);
            AppendNumber(text, local.tm_mon + 1, n);
            break;
        case 'd':
            n = RunLength(Format, i, 2);
            AppendNumber(text, local.tm_mday, n);
            break;
        case 'h':
            n = RunLength(Format, i, 2);
            AppendNumber(text, local.tm_hour, n);
            break;
        case 'n':
            n = RunLength(Format, i, 2);
            AppendNumber(text, local.tm_min, n);
            break;
        case 's':
            n = RunLength(Format, i, 2);
            AppendNumber(text, local.tm_sec, n);
            break;
        case 'z':
            n = RunLength(Format, i, 3);
            // Whole milliseconds, not a fraction: 7 ms gives 007 for zzz but 7 for z and zz.
            AppendNumber(text, millis, n == 3 ? 3 : 1);
            break;
        default:
            text += c;
        }
        i += n;
    }
    return text;
}

void TFrameLog::SetFileName(std::string Value)
{
    std::lock_guard lock(Lock);
    File = std::move(Value);
}

void TFrameLog::Write(std::string_view Kind, const std::string& Peer, size_t Size, std::span<const uint8_t> Bytes)
{
    const auto now = std::chrono::system_clock::now();
    std::lock_guard lock(Lock);
    if (!Enabled() || File.empty())
        return;
    std::string line = FormatLogTime(LogTimeFormat, now);
    line += "; ";
    line += Kind;
    line += "; ";
    line += Peer;
    line += "; ";
    line += std::to_string(Size);
    line += "; ";
    line += BytesToHex(Bytes);
    line += "\r\n";
    // "e": close-on-exec, so a program started meanwhile never inherits the log file.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(File.c_str(), "abe"), &std::fclose);
    if (!file)
        throw EFileError(Format(Tr("Cannot open the frame log %s"), File.c_str()));
    const bool written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    // Flushed here because fwrite may only fill the buffer and the result of the closing fclose is
    // dropped: a full disk could otherwise go unnoticed.
    if (!written || std::fflush(file.get()) != 0)
        throw EFileError(Format(Tr("Cannot write the frame log %s"), File.c_str()));
}
