#pragma once
// What the memory tables' in-place editors accept and how an edit reaches the memory.
// Every committed text is first kept in its cell, as typed, so that a text that cannot be
// read stays visible until the row is next refreshed; the value columns then store it.
#include "emulator/core/memory/SlaveMemory.h"

#include <stdexcept>
#include <string>

/// A float commit beyond the single-precision range; nothing is stored.
class EOverflowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Whether the character Key may be typed into register column Col (Backspace and Enter
/// are the editor's own).
bool RegisterKeyAccepted(TRegisterColumn Col, char32_t Key);
/// Whether the character Key may be typed into bit column Col.
bool BitKeyAccepted(TBitColumn Col, char32_t Key);

/// Commits Text typed into register Row's cell Col: "Word" and "Hex" store the low 16
/// bits of an integer, "Value" an integer from 0 to 65535, "DWord" a 32-bit integer over
/// two registers, "Float" a single over two registers, "Binary" its digits, a computed
/// view (Col from RegisterColCount on) its value over its registers; "No" and "Info" keep
/// the text only. Throws EConvertError for a text that does not read or lies outside the
/// column's range, EOverflowError for a float too large.
void CommitRegisterCell(TSlaveMemory& Memory, int32_t Row, TRegisterColumn Col, const std::string& Text);

/// Whether Text could have been typed into register column Col and committed: throws what
/// the commit would throw, or EConvertError for a character the column does not take.
/// Stores nothing.
void CheckRegisterCell(TRegisterColumn Col, const std::string& Text);
/// The same for bit column Col, whose "Binary" takes "0" or "1".
void CheckBitCell(TBitColumn Col, const std::string& Text);

/// Commits Text typed into bit Row's cell Col: "Binary" stores 1 for the text "1" and 0
/// for anything else; "No" and "Info" keep the text only.
void CommitBitCell(TSlaveMemory& Memory, int32_t Row, TBitColumn Col, const std::string& Text);
