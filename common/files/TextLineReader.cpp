/*
 * Pulls bytes through ReadAt one piece at a time and feeds them to a TLineCutter until it yields a
 * line. Both constructors end in Begin, which creates the cutter that Next relies on.
 */
#include "common/files/TextLineReader.h"

#include "common/files/TextFile.h"

TTextLineReader::TTextLineReader(const std::string& FileName)
    : File(OpenTextFile(FileName))
    , ReadAt(
          [this, FileName](char* Data, size_t Size, uint64_t At) { return ReadFileAt(File, FileName, Data, Size, At); })
    , PieceSize(64 * 1024)
{
    Begin();
}

TTextLineReader::TTextLineReader(TReadAt ReadAt, size_t PieceSize)
    : ReadAt(std::move(ReadAt))
    , PieceSize(PieceSize)
{
    Begin();
}

void TTextLineReader::Begin()
{
    std::string head(3, '\0');
    head.resize(ReadAt(head.data(), head.size(), 0));
    size_t markSize = 0;
    std::optional<TTextEncoding> encoding = ByteOrderMark(head, markSize);
    if (!encoding) {
        TUtf8Check check;
        for (ReadPiece(); !Piece.empty(); ReadPiece())
            check.Feed(Piece);
        encoding = check.Encoding();
    }
    Cutter.emplace(*encoding);
    // The encoding check leaves Offset at the end of the text, so reading restarts here: at 0
    // without a mark, at 3 after a UTF-8 one.
    Offset = markSize;
}

bool TTextLineReader::Next(std::string& Line)
{
    while (!Cutter->Next(Line)) {
        if (AtEnd)
            return false;
        ReadPiece();
        if (Piece.empty()) {
            // The cutter may still hold a last line without a line end, so the loop asks it once
            // more before AtEnd returns false.
            Cutter->End();
            AtEnd = true;
        } else {
            Cutter->Feed(Piece);
        }
    }
    return true;
}

void TTextLineReader::ReadPiece()
{
    Piece.resize(PieceSize);
    Piece.resize(ReadAt(Piece.data(), Piece.size(), Offset));
    Offset += Piece.size();
}
