/*
 * Keeps the edits as pairs of row snapshots in one list, with Done as the border between applied
 * and undone ones. Record and Begin/End both take a snapshot before and after a change and hand
 * the pair to Push, while Undo and Redo move Done by one and restore one side of a pair. SavedAt
 * is a position in the same list, so it has to shift or lapse whenever the list is cut.
 */
#include "emulator/gui/CellHistory.h"

#include <algorithm>
#include <exception>

TCellHistory::TCellHistory(TSlaveMemory& Memory)
    : Memory(Memory)
{
}

TRowsSnapshot TCellHistory::Snapshot(TMemoryTable Table, int32_t First, int32_t Last) const
{
    TRowsSnapshot rows;
    rows.Table = Table;
    const bool registers = Table == TMemoryTable::HoldingRegisters;
    const int32_t count = registers ? Memory.NumRegisters() : Memory.BitRowCount();
    // Clipping keeps First in step with Values[0]: rows 0 to 3 are kept as First 1 with three
    // values. A range wholly past the table gives empty lists.
    rows.First = std::max(First, 1);
    for (int32_t row = rows.First; row <= std::min(Last, count); ++row) {
        if (registers) {
            // A stored text that is not a number (a hand-edited file) reads as 0.
            uint16_t value = 0;
            try {
                value = Memory.GetRegisterValue(row);
            } catch (const std::exception&) {
            }
            rows.Values.push_back(value);
            rows.Numbers.push_back(Memory.RegisterCell(row, NoCol));
            rows.Infos.push_back(Memory.RegisterCell(row, InfoCol));
        } else {
            rows.Values.push_back(Memory.BitCell(row, BitBinaryCol) == "1" ? 1 : 0);
            rows.Numbers.push_back(Memory.BitCell(row, BitNoCol));
            rows.Infos.push_back(Memory.BitCell(row, BitInfoCol));
        }
    }
    return rows;
}

void TCellHistory::Restore(const TRowsSnapshot& Rows)
{
    for (size_t i = 0; i < Rows.Values.size(); ++i) {
        const auto row = Rows.First + static_cast<int32_t>(i);
        if (Rows.Table == TMemoryTable::HoldingRegisters) {
            Memory.SetRegisterValue(row, Rows.Values[i]);
            Memory.SetRegisterCell(row, NoCol, Rows.Numbers[i]);
            Memory.SetRegisterCell(row, InfoCol, Rows.Infos[i]);
        } else {
            Memory.SetBitValue(row, Rows.Values[i] != 0);
            Memory.SetBitCell(row, BitNoCol, Rows.Numbers[i]);
            Memory.SetBitCell(row, BitInfoCol, Rows.Infos[i]);
        }
    }
}

void TCellHistory::Push(TEdit Edit)
{
    if (Edit.Before == Edit.After)
        return;
    // A new edit ends the redo branch. With 5 edits saved at 5 and two undone, Done is 3: edits 3
    // and 4 go, and SavedAt lapses because that state can no longer be reached.
    Edits.erase(Edits.begin() + static_cast<ptrdiff_t>(Done), Edits.end());
    if (SavedAt && *SavedAt > Done)
        SavedAt.reset();
    Edits.push_back(std::move(Edit));
    ++Done;
    if (Edits.size() > Limit) {
        // Dropping the oldest edit moves every position down by one, so SavedAt 400 becomes 399.
        // At 0 the stored state lay before the dropped edit and is out of reach.
        Edits.pop_front();
        --Done;
        if (SavedAt)
            SavedAt = *SavedAt == 0 ? std::nullopt : std::optional<size_t>(*SavedAt - 1);
    }
}

void TCellHistory::Record(TMemoryTable Table, int32_t First, int32_t Last, const std::function<void()>& Edit)
{
    TEdit edit { Snapshot(Table, First, Last), {} };
    try {
        Edit();
    } catch (...) {
        // An edit that fails halfway may already have changed rows, so what it did stays undoable.
        edit.After = Snapshot(Table, First, Last);
        Push(std::move(edit));
        throw;
    }
    edit.After = Snapshot(Table, First, Last);
    Push(std::move(edit));
}

void TCellHistory::Begin(TMemoryTable Table, int32_t First, int32_t Last)
{
    Open = Snapshot(Table, First, Last);
}

void TCellHistory::End()
{
    if (!Open)
        return;
    TEdit edit { std::move(*Open), {} };
    Open.reset();
    // The end row is worked out from the rows actually kept: First 5 with 2 values gives 5 to 6.
    edit.After = Snapshot(
        edit.Before.Table, edit.Before.First, edit.Before.First + static_cast<int32_t>(edit.Before.Values.size()) - 1);
    Push(std::move(edit));
}

bool TCellHistory::Undo()
{
    if (!CanUndo())
        return false;
    Restore(Edits[--Done].Before);
    return true;
}

bool TCellHistory::Redo()
{
    if (!CanRedo())
        return false;
    Restore(Edits[Done++].After);
    return true;
}

void TCellHistory::Clear()
{
    Edits.clear();
    Done = 0;
    SavedAt = 0;
    Open.reset();
}

void TCellHistory::MarkSaved()
{
    SavedAt = Done;
}

bool WritesTwoRegisters(int Col)
{
    return Col == DWordCol || Col == FloatCol;
}
