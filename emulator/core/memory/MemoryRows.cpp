/*
 * Turns cell texts into row storage and back. A text becomes a bare number when rendering that
 * number gives the same characters, and is otherwise kept verbatim, so reading a cell returns what
 * was stored.
 */
#include "emulator/core/memory/MemoryRows.h"

#include "common/base/Conversions.h"

std::string RegisterCellText(const TRegisterRow& Row, TRegisterColumn Col)
{
    if (Row.Kind(Col) == TCellKind::Rendered)
        return RegisterViewText(Col, Row.Source(Col));
    return Row.KeptText(Col);
}

void StoreRegisterText(TRegisterRow& Row, TRegisterColumn Col, std::string_view Text)
{
    // The view test comes first because it needs no text block. "70000" in the Value column fails
    // it, as its low 16 bits render as "4464"; the text is then kept with 4464 as its number.
    if (Text.empty())
        Row.SetEmpty(Col);
    else if (const auto source = RegisterViewSource(Col, Text))
        Row.SetRendered(Col, *source);
    else if (const auto value = Col == ValueCol ? TryStrToInt(Text) : std::nullopt)
        Row.SetKept(Col, Text, TCellKind::Number, static_cast<uint16_t>(*value));
    else
        Row.SetKept(Col, Text, TCellKind::Text);
}

std::string BitCellText(const TBitRow& Row, TBitColumn Col)
{
    if (Row.Kind(Col) == TCellKind::Rendered)
        return BitViewText(Col, Row.Source(Col));
    return Row.KeptText(Col);
}

void StoreBitText(TBitRow& Row, TBitColumn Col, std::string_view Text)
{
    if (Text.empty())
        Row.SetEmpty(Col);
    else if (const auto source = BitViewSource(Col, Text))
        Row.SetRendered(Col, *source);
    else
        Row.SetKept(Col, Text, TCellKind::Text);
}

uint16_t ParseStoredValue(const TRegisterRow& Row)
{
    return static_cast<uint16_t>(StrToInt(Row.KeptText(ValueCol)));
}

bool StoredBit(const TBitRow& Row)
{
    // Other kinds, the empty one included, are decided by parsing the text.
    if (Row.Kind(BitBinaryCol) == TCellKind::Rendered)
        return Row.Source(BitBinaryCol) != 0;
    return StrToBoolBit(Row.KeptText(BitBinaryCol));
}
