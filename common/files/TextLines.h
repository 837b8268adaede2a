#pragma once
// Lines of a text: a line ends at CR LF, LF or a lone CR, and a line end at the very end
// of the text adds no empty line.
#include "common/files/TextEncoding.h"

#include <string>
#include <string_view>
#include <vector>

/// Splits decoded Text into its lines.
std::vector<std::string> SplitLines(std::string_view Text);

/// Cuts the lines out of a text's bytes (after their byte-order mark) fed in pieces of any
/// size, decoding each: the lines SplitLines(DecodeAs(all bytes)) gives, one at a time,
/// holding no more than the piece and the line it is in.
class TLineCutter {
public:
    /// Lines of bytes in Encoding.
    explicit TLineCutter(TTextEncoding Encoding);

    /// Adds the next piece of the bytes.
    void Feed(std::string_view Bytes);
    /// Says that no bytes follow, so the last line is complete without a line end.
    void End() { Ended = true; }
    /// Takes the next complete line; false when the bytes fed so far complete none.
    bool Next(std::string& Line);

private:
    bool IsUnit(size_t At, char Ascii) const;

    const TTextEncoding Encoding;
    const size_t Unit;
    std::string Buffer; ///< the current piece and the line it continues
    size_t Start = 0; ///< where the next line starts in Buffer
    size_t Scanned = 0; ///< Buffer holds no line end from Start to here
    bool SkipLf = false; ///< the last line ended in a CR that a LF may follow
    bool Ended = false;
};
