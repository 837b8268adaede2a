#pragma once
// Text files of the projects and settings. Everything in memory is UTF-8. Reading honours
// a UTF-8 or UTF-16 byte-order mark; a file without one is UTF-8 when its bytes are valid
// UTF-8 and Windows-1252 otherwise, so files made on Windows still open. Writing is UTF-8
// without a mark, CR LF after every line, through a temporary file that replaces the old
// one only once it is complete on disk.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Files beyond this size are refused rather than read into memory.
constexpr size_t MaxTextFileSize = 64 * 1024 * 1024;

/// The bytes of a file as UTF-8 text, by the reading rules above; no byte is dropped.
std::string DecodeText(std::string_view Bytes);

/// Splits Text at CR LF, LF or a lone CR; a line end at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view Text);

/// The whole file, unchanged. Throws EFileError naming the file.
std::string ReadFileBytes(const std::string& FileName);

/// The file's lines, decoded. Throws EFileError naming the file.
std::vector<std::string> ReadTextLines(const std::string& FileName);

/// Writes the lines as UTF-8 with CR LF after each, atomically. Throws EFileError naming the file.
void WriteTextLines(const std::string& FileName, const std::vector<std::string>& Lines);

/// Replaces the file's content by Bytes through a synced temporary file in the same folder;
/// on failure the old file stays as it was. Throws EFileError naming the file.
void WriteFileAtomic(const std::string& FileName, std::string_view Bytes);
