#pragma once
// Reads a text line by line, holding one piece of it at a time, so a huge file costs only
// the lines taken from it. A text without a byte-order mark is read twice: once to tell
// UTF-8 from Windows-1252, then for its lines.
#include "common/base/FileDescriptor.h"
#include "common/files/TextLines.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TTextLineReader {
public:
    /// Reads up to Size bytes at Offset into Data; fewer only at the end of the text.
    using TReadAt = std::function<size_t(char* Data, size_t Size, uint64_t Offset)>;

    /// Opens FileName and decides its encoding. Throws EFileError naming the file.
    explicit TTextLineReader(const std::string& FileName);
    /// Reads the text that ReadAt gives, PieceSize bytes at a time.
    TTextLineReader(TReadAt ReadAt, size_t PieceSize);
    TTextLineReader(const TTextLineReader&) = delete;
    TTextLineReader& operator=(const TTextLineReader&) = delete;

    /// Takes the next line; false after the last one. Throws what ReadAt throws.
    bool Next(std::string& Line);

private:
    /// Decides the encoding and sets the reading up after the byte-order mark.
    void Begin();
    /// Reads the next piece at Offset into Piece; an empty piece at the end of the text.
    void ReadPiece();

    TFileDescriptor File; ///< the file ReadAt reads, when opened here
    const TReadAt ReadAt;
    const size_t PieceSize;
    uint64_t Offset = 0;
    std::string Piece;
    std::optional<TLineCutter> Cutter;
    bool AtEnd = false;
};
