#pragma once
// One row of a memory table, held as numbers wherever it can be.
//
// A cell is empty, the view text of its column rendered from a number (Rendered), a text
// kept exactly as given that reads as a number (Number: a "Value" such as "70000" or
// "$10"), or any other kept text. Kept texts live in a block that only rows holding one
// carry (notes, odd texts from a file), so a plain row is a few numbers and writing a
// value never allocates. None of this locks: the slave memory does.
#include "emulator/core/memory/RegisterViews.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// How a cell holds its text.
enum class TCellKind : uint8_t { Empty, Rendered, Number, Text };

/// The cells of one table row.
template <size_t ColCount> class TTableRow {
public:
    /// How cell Col holds its text.
    TCellKind Kind(size_t Col) const { return Kinds[Col]; }
    /// The number a Rendered cell shows or a Number cell reads as.
    uint32_t Source(size_t Col) const { return Sources[Col]; }
    /// The kept text of a Number or Text cell; "" for the other kinds.
    const std::string& KeptText(size_t Col) const { return Texts ? (*Texts)[Col] : NoText(); }

    /// Empties cell Col.
    void SetEmpty(size_t Col) { Set(Col, TCellKind::Empty, 0); }
    /// Makes cell Col show the view of Source.
    void SetRendered(size_t Col, uint32_t Source) { Set(Col, TCellKind::Rendered, Source); }
    /// Keeps Text in cell Col as given; a Number cell reads as Source.
    void SetKept(size_t Col, std::string_view Text, TCellKind Kind, uint32_t Source = 0)
    {
        if (!Texts)
            Texts = std::make_unique<std::array<std::string, ColCount>>();
        (*Texts)[Col] = Text;
        Kinds[Col] = Kind;
        Sources[Col] = Source;
    }

private:
    static const std::string& NoText()
    {
        static const std::string empty;
        return empty;
    }
    void Set(size_t Col, TCellKind Kind, uint32_t Source)
    {
        if (Texts)
            (*Texts)[Col].clear();
        Kinds[Col] = Kind;
        Sources[Col] = Source;
    }

    std::array<uint32_t, ColCount> Sources {};
    std::array<TCellKind, ColCount> Kinds {};
    std::unique_ptr<std::array<std::string, ColCount>> Texts;
};

using TRegisterRow = TTableRow<RegisterColCount>;
using TBitRow = TTableRow<BitColCount>;

/// The text register cell Col shows.
std::string RegisterCellText(const TRegisterRow& Row, TRegisterColumn Col);
/// Stores Text in register cell Col, as a number when it is the column's own rendering.
void StoreRegisterText(TRegisterRow& Row, TRegisterColumn Col, std::string_view Text);
/// The text bit cell Col shows.
std::string BitCellText(const TBitRow& Row, TBitColumn Col);
/// Stores Text in bit cell Col, as a number when it is the column's own rendering.
void StoreBitText(TBitRow& Row, TBitColumn Col, std::string_view Text);

/// Reads a "Value" text that is not a plain number: its low 16 bits, or EConvertError
/// when it is no integer (the empty text included).
uint16_t ParseStoredValue(const TRegisterRow& Row);

/// The register's value as a read returns it; throws EConvertError for a text that is
/// no integer, the empty text included.
inline uint16_t StoredValue(const TRegisterRow& Row)
{
    const TCellKind kind = Row.Kind(ValueCol);
    if (kind == TCellKind::Rendered || kind == TCellKind::Number)
        return static_cast<uint16_t>(Row.Source(ValueCol));
    return ParseStoredValue(Row);
}

/// The register's value as the two-register views read it: the empty text reads as 0.
inline uint16_t ViewValue(const TRegisterRow& Row)
{
    return Row.Kind(ValueCol) == TCellKind::Empty ? 0 : StoredValue(Row);
}

/// The bit as a read returns it; a kept text follows StrToBoolBit and may throw EConvertError.
bool StoredBit(const TBitRow& Row);
