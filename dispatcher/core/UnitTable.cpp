/*
 * Keeps the posted rows in unit order and overlays at most one edit on them. Insert and Edit fill
 * a separate buffer, the setters change it, and Post writes it into the rows and sorts, so a
 * dropped edit leaves the posted rows untouched. CellText and Delete count shown rows, where a new
 * row shifts those behind it by one. Starting an edit first finishes the previous one, which can
 * move rows.
 */
#include "dispatcher/core/UnitTable.h"

#include "common/base/Translation.h"

#include <algorithm>
#include <charconv>

namespace {

bool IsContinuationByte(char C)
{
    // UTF-8 continuation bytes have the top bits 10: 0xA9 & 0xC0 is 0x80, while a lead byte such
    // as 0xC3 gives 0xC0.
    return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

// Ascending units, an empty unit before every number.
bool UnitBefore(const TUnitRow& A, const TUnitRow& B)
{
    // Two rows without a unit count as equal, as neither goes before the other; the sort needs
    // that strictness.
    return B.Unit && (!A.Unit || *A.Unit < *B.Unit);
}

} // namespace

std::string CutConfigFile(std::string_view Path)
{
    size_t characters = 0;
    for (size_t i = 0; i < Path.size(); ++i) {
        if (IsContinuationByte(Path[i]))
            continue;
        // The test stands at the first byte of a character, so the cut falls before the 81st one
        // with the 80th complete; a path of exactly 80 is returned whole.
        if (characters == MaxConfigFileChars)
            return std::string(Path.substr(0, i));
        ++characters;
    }
    return std::string(Path);
}

std::optional<int32_t> ParseUnit(std::string_view Text)
{
    const char* first = Text.data();
    const char* last = Text.data() + Text.size();
    // from_chars takes "-" but not "+"; a unit may carry either sign.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // "12a" fails because the end is not reached, "2147483648" by the range error. "+-5" fails
    // too, because its plus was left in place above.
    if (Text.empty() || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

std::string UnitText(const std::optional<int32_t>& Unit)
{
    return Unit ? std::to_string(*Unit) : std::string();
}

void TUnitTable::Open()
{
    Close();
    Opened = true;
}

void TUnitTable::Load(std::vector<TUnitRow> Rows)
{
    Close();
    for (TUnitRow& row : Rows)
        row.ConfigFile = CutConfigFile(row.ConfigFile);
    Posted = std::move(Rows);
    Opened = true;
    Sort();
}

void TUnitTable::Close()
{
    Opened = false;
    Posted.clear();
    EditKind = TEditKind::None;
}

size_t TUnitTable::RowCount() const
{
    return Posted.size() + (EditKind == TEditKind::Insert ? 1 : 0);
}

std::string TUnitTable::CellText(size_t Row, TUnitColumn Column) const
{
    if (Row >= RowCount())
        throw ETableError(Tr("No such row"));
    const TUnitRow* row = nullptr;
    // With a new row at 1 over three posted rows, shown row 0 is Posted[0], row 1 the buffer and
    // row 2 Posted[1].
    if (Editing() && Row == EditPosition)
        row = &EditBuffer;
    else if (EditKind == TEditKind::Insert && Row > EditPosition)
        row = &Posted[Row - 1];
    else
        row = &Posted[Row];
    return Column == UnitCol ? UnitText(row->Unit) : row->ConfigFile;
}

void TUnitTable::Insert(size_t Position)
{
    RequireOpen();
    FinishEdit();
    if (Position > Posted.size())
        throw ETableError(Tr("No such row"));
    EditKind = TEditKind::Insert;
    EditPosition = Position;
    EditBuffer = {};
    EditChanged = false;
}

void TUnitTable::Edit(size_t Row)
{
    RequireOpen();
    FinishEdit();
    if (Row >= Posted.size())
        throw ETableError(Tr("No such row"));
    EditKind = TEditKind::Change;
    EditPosition = Row;
    EditBuffer = Posted[Row];
    EditChanged = false;
}

void TUnitTable::SetUnit(std::optional<int32_t> Unit)
{
    if (!Editing())
        throw ETableError(Tr("No row is being edited"));
    EditBuffer.Unit = Unit;
    EditChanged = true;
}

void TUnitTable::SetConfigFile(std::string_view Path)
{
    if (!Editing())
        throw ETableError(Tr("No row is being edited"));
    EditBuffer.ConfigFile = CutConfigFile(Path);
    EditChanged = true;
}

size_t TUnitTable::Post()
{
    if (!Editing())
        throw ETableError(Tr("No row is being edited"));
    const auto at = Posted.begin() + static_cast<ptrdiff_t>(EditPosition);
    const auto row = EditKind == TEditKind::Insert ? Posted.insert(at, EditBuffer) : at;
    *row = EditBuffer;
    const size_t index = static_cast<size_t>(row - Posted.begin());
    EditKind = TEditKind::None;
    // Sort positions rather than rows, to learn where the posted row ends up.
    std::vector<size_t> order(Posted.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(
        order.begin(), order.end(), [this](size_t A, size_t B) { return UnitBefore(Posted[A], Posted[B]); });
    std::vector<TUnitRow> sorted;
    sorted.reserve(Posted.size());
    size_t position = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // Units 1 and 5 with the 1 changed to 9 give the order {1, 0}; the posted row had index 0,
        // found at i = 1, so 1 is returned.
        if (order[i] == index)
            position = i;
        sorted.push_back(std::move(Posted[order[i]]));
    }
    Posted = std::move(sorted);
    return position;
}

void TUnitTable::Cancel()
{
    EditKind = TEditKind::None;
}

bool TUnitTable::FinishEdit()
{
    if (!Editing())
        return false;
    if (EditChanged) {
        Post();
        return true;
    }
    Cancel();
    return false;
}

void TUnitTable::Delete(size_t Row)
{
    RequireOpen();
    if (Row >= RowCount())
        throw ETableError(Tr("No such row"));
    if (EditKind == TEditKind::Insert && Row == EditPosition) {
        Cancel();
        return;
    }
    // Shown rows behind the new one stand one lower in Posted: with the new row at 0, shown row 2
    // is Posted[1]. This has to precede Cancel, which clears the edit kind.
    if (EditKind == TEditKind::Insert && Row > EditPosition)
        --Row;
    Cancel();
    Posted.erase(Posted.begin() + static_cast<ptrdiff_t>(Row));
}

void TUnitTable::RequireOpen() const
{
    if (!Opened)
        throw ETableError(Tr("The unit table is not open"));
}

void TUnitTable::Sort()
{
    std::stable_sort(Posted.begin(), Posted.end(), UnitBefore);
}
