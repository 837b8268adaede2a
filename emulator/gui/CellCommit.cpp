/*
 * Judges single keys and whole texts for the cells of the register and bit tables, and writes
 * texts to the slave memory. The column picks the rule, and a column with a computed view is
 * handed to the view's own functions first. Checking a register cell uses the same readers as
 * committing it but leaves the memory alone; a text that does not read leaves as an exception.
 */
#include "emulator/gui/CellCommit.h"

#include "common/base/Conversions.h"
#include "common/base/Errors.h"
#include "common/base/Translation.h"
#include "emulator/core/memory/ValueViews.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

bool IsDigit(char32_t Key)
{
    return Key >= '0' && Key <= '9';
}

int32_t ReadInteger(const std::string& Text)
{
    if (const auto value = TryStrToInt(Text))
        return *value;
    throw EConvertError(Format(Tr("'%s' is not a valid integer value"), VisibleText(Text).c_str()));
}

// A decimal number with "." as separator: sign, digits, at most one point, at least one
// digit; rounded to single precision.
float ReadFloat(const std::string& Text)
{
    // The scan shuts out forms that strtod itself would take, such as "1e5", "0x10", "inf" or
    // leading blanks. "5." and ".5" pass, while "-" fails for want of a digit.
    size_t digits = 0;
    size_t points = 0;
    bool other = false;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '.')
            ++points;
        else if (IsDigit(static_cast<char32_t>(c)))
            ++digits;
        else if (c != '-' || i != 0)
            other = true;
    }
    if (digits == 0 || points > 1 || other)
        throw EConvertError(Format(Tr("'%s' is not a valid floating point value"), VisibleText(Text).c_str()));
    errno = 0;
    const double value = std::strtod(Text.c_str(), nullptr);
    // ERANGE is also set for underflow, hence the test for infinity; a tiny value is simply
    // rounded. The FLT_MAX test catches doubles too large for the cast to float.
    if ((errno == ERANGE && std::isinf(value)) || std::fabs(value) > FLT_MAX)
        throw EOverflowError(Tr("Floating point overflow"));
    return static_cast<float>(value);
}

} // namespace

bool RegisterKeyAccepted(TRegisterColumn Col, char32_t Key)
{
    // Only the character is judged, not its place: "1-2" passes key by key in a WordCol cell and
    // is left to the reader to refuse.
    if (const auto view = ColumnView(Col))
        return ValueViewKeyAccepted(*view, Key);
    switch (Col) {
    case ValueCol:
        return IsDigit(Key);
    case WordCol:
    case DWordCol:
        return Key == '-' || IsDigit(Key);
    case FloatCol:
        return Key == '-' || Key == '.' || IsDigit(Key);
    case HexCol:
        return IsDigit(Key) || (Key >= 'A' && Key <= 'F') || (Key >= 'a' && Key <= 'f');
    case BinaryCol:
        return Key == '0' || Key == '1';
    case NoCol:
    case InfoCol:
        return true;
    default:
        return false;
    }
}

bool BitKeyAccepted(TBitColumn Col, char32_t Key)
{
    return Col != BitBinaryCol || Key == '0' || Key == '1';
}

void CommitRegisterCell(TSlaveMemory& Memory, int32_t Row, TRegisterColumn Col, const std::string& Text)
{
    // The computed views and the value itself keep no text: what does not read stores nothing.
    if (const auto view = ColumnView(Col)) {
        SetViewBits(Memory, Row, *view, ReadValueView(*view, Text));
        return;
    }
    if (Col == ValueCol) {
        Memory.SetRegisterValue(Row, ReadUInt16(Text));
        return;
    }
    // The text is handed over before it is read, so it has already been passed on when a reader
    // below throws. For InfoCol this is the whole commit.
    Memory.SetRegisterCell(Row, Col, Text);
    switch (Col) {
    case WordCol:
        // The cast keeps the low 16 bits: "-1" stores 0xFFFF and "70000" stores 4464.
        Memory.SetRegisterValue(Row, static_cast<uint16_t>(ReadInteger(Text)));
        break;
    case DWordCol:
        // A negative number is stored as its two's complement, so "-1" gives 0xFFFFFFFF.
        Memory.SetRegisterDValue(Row, static_cast<uint32_t>(ReadInteger(Text)));
        break;
    case FloatCol:
        Memory.SetRegisterFValue(Row, ReadFloat(Text));
        break;
    case HexCol:
        // The "$" prefix marks the digits as hexadecimal: "1F" is read as "$1F", which is 31.
        Memory.SetRegisterValue(Row, static_cast<uint16_t>(ReadInteger("$" + Text)));
        break;
    case BinaryCol:
        Memory.SetRegisterValue(Row, static_cast<uint16_t>(BinStrToInt(Text)));
        break;
    default:
        break;
    }
}

void CheckRegisterCell(TRegisterColumn Col, const std::string& Text)
{
    // The cast keeps bytes above 127 from turning into huge character codes through sign
    // extension.
    for (const char c : Text)
        if (!RegisterKeyAccepted(Col, static_cast<unsigned char>(c)))
            throw EConvertError(Format(Tr("'%s' holds a character this column does not take"), Text.c_str()));
    if (const auto view = ColumnView(Col)) {
        ReadValueView(*view, Text);
        return;
    }
    // The readers' results are dropped, as they are called for their exceptions only. BinaryCol
    // falls to the default because the loop above has let through nothing but 0 and 1.
    switch (Col) {
    case ValueCol:
        ReadUInt16(Text);
        break;
    case WordCol:
    case DWordCol:
        ReadInteger(Text);
        break;
    case FloatCol:
        ReadFloat(Text);
        break;
    case HexCol:
        ReadInteger("$" + Text);
        break;
    default:
        break;
    }
}

void CheckBitCell(TBitColumn Col, const std::string& Text)
{
    // Stricter than CommitBitCell, which takes every text other than "1" as a cleared bit.
    if (Col == BitBinaryCol && Text != "0" && Text != "1")
        throw EConvertError(Format(Tr("'%s' is not a valid bit value"), Text.c_str()));
}

void CommitBitCell(TSlaveMemory& Memory, int32_t Row, TBitColumn Col, const std::string& Text)
{
    if (Col == BitBinaryCol)
        Memory.SetBitValue(Row, Text == "1");
    else
        Memory.SetBitCell(Row, Col, Text);
}
