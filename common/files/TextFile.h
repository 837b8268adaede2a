#pragma once
// Text files of the projects and settings. Everything in memory is UTF-8; reading follows
// the rules of TextEncoding.h and TextLines.h. Writing is UTF-8 without a mark, CR LF after
// every line, through a temporary file that replaces the old one only once it is complete
// on disk. Only regular files are read: a pipe or a device named as a file is refused
// rather than waited on.
#include "common/base/FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

/// Files beyond this size are refused rather than read.
constexpr size_t MaxTextFileSize = 64 * 1024 * 1024;

/// Opens a regular file of at most MaxTextFileSize bytes for reading. Throws EFileError
/// naming the file otherwise.
TFileDescriptor OpenTextFile(const std::string& FileName);

/// Reads up to Size bytes of File at Offset, fewer only at the end of the file. Throws
/// EFileError naming the file on a read error and when the file has grown beyond
/// MaxTextFileSize.
size_t ReadFileAt(const TFileDescriptor& File, const std::string& FileName, char* Data, size_t Size, uint64_t Offset);

/// The whole file, unchanged. Throws EFileError naming the file.
std::string ReadFileBytes(const std::string& FileName);

/// The file's first MaxLines lines, decoded; the rest of the file is not held in memory.
/// Throws EFileError naming the file.
std::vector<std::string> ReadTextLines(
    const std::string& FileName, size_t MaxLines = std::numeric_limits<size_t>::max());

/// The lines as UTF-8 with CR LF after each: the bytes WriteTextLines writes.
std::string TextLinesBytes(const std::vector<std::string>& Lines);

/// Writes the lines as UTF-8 with CR LF after each, atomically. Throws EFileError naming the file.
void WriteTextLines(const std::string& FileName, const std::vector<std::string>& Lines);

/// Replaces the file's content by Bytes through a synced temporary file in the same folder;
/// on failure the old file stays as it was. Throws EFileError naming the file.
void WriteFileAtomic(const std::string& FileName, std::string_view Bytes);
