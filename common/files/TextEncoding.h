#pragma once
// How the bytes of a text file become the UTF-8 text held in memory. A UTF-8 or UTF-16
// byte-order mark is honoured; a file without one is UTF-8 when its bytes are well-formed
// UTF-8 and Windows-1252 otherwise, so files made on Windows still open. No byte is
// dropped: whatever cannot be decoded shows as a character of its own.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// The encoding of a file's bytes after its byte-order mark.
enum class TTextEncoding {
    Utf8, ///< a byte outside a well-formed sequence reads as its Windows-1252 character
    Cp1252,
    Utf16LE,
    Utf16BE,
};

/// The encoding that a byte-order mark at the start of Head names, MarkSize set to the
/// mark's length; nullopt (MarkSize 0) when Head starts with none. Head must hold the
/// file's first three bytes, or all of a shorter file.
std::optional<TTextEncoding> ByteOrderMark(std::string_view Head, size_t& MarkSize);

/// Tells UTF-8 from Windows-1252 for bytes without a mark, fed in pieces of any size.
class TUtf8Check {
public:
    /// Looks at the next piece of the bytes.
    void Feed(std::string_view Bytes);
    /// After the last piece: Utf8 when every byte was well-formed, or when only the last
    /// character was cut short after another multi-byte character; Cp1252 otherwise.
    TTextEncoding Encoding() const;
    /// After the last piece: whether the bytes are well-formed UTF-8 to their end.
    bool WellFormed() const { return !Malformed && Carry.empty(); }

private:
    std::string Carry; ///< a sequence that the last piece ended inside of
    bool MultiByte = false;
    bool Malformed = false;
};

/// Bytes of Encoding (without their mark) as UTF-8.
std::string DecodeAs(std::string_view Bytes, TTextEncoding Encoding);

/// Bytes in one code unit of Encoding: 2 for UTF-16, else 1.
size_t CodeUnitSize(TTextEncoding Encoding);

/// The bytes of a whole file as UTF-8 text, by the rules above.
std::string DecodeText(std::string_view Bytes);
