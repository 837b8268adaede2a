#pragma once
// The views that the register table computes from one or more registers each time they
// are shown: they are never stored, so the table files keep their columns. The wide ones
// read the registers in the memory's byte order; Text shows the two bytes of a register as
// ASCII characters, the high byte first or the low byte first.
//
// The text views read the register as it is, whatever the byte order: which byte comes
// first is the view's own choice. A text shows every byte from 0x20 to 0x7E as that character, a backslash as "\\", any
// other byte as "\xNN"; trailing zero bytes are not shown, so a register of 0 shows "".
#include "emulator/core/memory/RegisterViews.h"

#include <cstdint>

class TSlaveMemory;
#include <optional>
#include <string>
#include <string_view>

enum class TValueView { Int32, UInt32, Int64, UInt64, Double, Text, SwappedText };
constexpr int ValueViewCount = 7;

/// The name the settings file keeps: "Int32", "UInt32", "Int64", "UInt64", "Double",
/// "Text" or "TextSwapped".
const char* ValueViewName(TValueView View);
/// The view named Text (any case); none for any other text.
std::optional<TValueView> ValueViewNamed(std::string_view Text);
/// The column caption, translated.
std::string ValueViewCaption(TValueView View);
/// How many registers the view reads: 4 for the 64-bit ones, 2 for the 32-bit ones, 1 for text.
int ViewRegisters(TValueView View);

/// The text of the value Bits (the registers as the byte order joins them).
std::string ValueViewText(TValueView View, uint64_t Bits);
/// The value whose view is Text: a number within the view's range, at most two characters
/// for a text. Throws EConvertError naming the text and the range otherwise.
uint64_t ReadValueView(TValueView View, std::string_view Text);
/// Whether the character Key may be typed into the view.
bool ValueViewKeyAccepted(TValueView View, char32_t Key);

/// The register's unsigned value as the "Value" column is typed: 0 to 65535. Throws
/// EConvertError naming the text and the range otherwise.
uint16_t ReadUInt16(std::string_view Text);

/// The register table's computed views follow its file columns: view V is column
/// RegisterColCount + V.
constexpr int RegisterGridColumns = RegisterColCount + ValueViewCount;
/// The view that register grid column Col shows; none for a file column.
constexpr std::optional<TValueView> ColumnView(int Col)
{
    if (Col < RegisterColCount || Col >= RegisterGridColumns)
        return std::nullopt;
    return static_cast<TValueView>(Col - RegisterColCount);
}

/// The register grid column of view View.
constexpr int ViewColumn(TValueView View)
{
    return RegisterColCount + static_cast<int>(View);
}

/// The bits view View shows at register RegNo: its registers in the memory's byte order
/// for the wide views, the register as it is for the text views. Throws what the memory's
/// reads throw for a stored text that is no number.
uint64_t ViewBits(const TSlaveMemory& Memory, int32_t RegNo, TValueView View);
/// Stores Bits as view View lays them from register RegNo on.
void SetViewBits(TSlaveMemory& Memory, int32_t RegNo, TValueView View, uint64_t Bits);
