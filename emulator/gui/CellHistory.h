#pragma once
// Undo and redo of the user's edits of the memory tables. An edit is kept as the rows it
// touched, before and after: each row's stored value and its "No" and "Info" texts, which
// is all a row holds (the other views follow the value). Writes from masters and the
// script never pass through here, so they are never undone; an undo puts back what the
// user replaced.
#include "emulator/core/memory/MemoryTable.h"
#include "emulator/core/memory/SlaveMemory.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// Rows First .. First + Values.size() - 1 (1-based) of one table as they stood.
struct TRowsSnapshot {
    TMemoryTable Table = TMemoryTable::HoldingRegisters;
    int32_t First = 1;
    std::vector<uint16_t> Values; ///< the register value, or the bit as 0 or 1
    std::vector<std::string> Numbers;
    std::vector<std::string> Infos;

    bool operator==(const TRowsSnapshot&) const = default;
};

class TCellHistory {
public:
    /// Edits kept; the oldest go first.
    static constexpr size_t Limit = 1000;

    explicit TCellHistory(TSlaveMemory& Memory);

    /// Records what Edit does to rows First .. Last of Table (clipped to the table); an
    /// edit that changes nothing is not kept. Throws what Edit throws, after recording.
    void Record(TMemoryTable Table, int32_t First, int32_t Last, const std::function<void()>& Edit);
    /// The same, around an in-place editor: Begin when it opens, End when it closes.
    void Begin(TMemoryTable Table, int32_t First, int32_t Last);
    void End();

    bool CanUndo() const { return Done > 0; }
    bool CanRedo() const { return Done < Edits.size(); }
    /// Puts back the rows as they stood before the last edit kept; false when none.
    bool Undo();
    /// Does the last undone edit again; false when none.
    bool Redo();

    /// Forgets every edit (another project is in the tables).
    void Clear();
    /// The tables as they are now are the project as stored.
    void MarkSaved();
    /// Whether the tables differ from the project as last stored, by the edits kept.
    bool Modified() const { return SavedAt != Done; }

private:
    struct TEdit {
        TRowsSnapshot Before;
        TRowsSnapshot After;
    };
    TRowsSnapshot Snapshot(TMemoryTable Table, int32_t First, int32_t Last) const;
    void Restore(const TRowsSnapshot& Rows);
    void Push(TEdit Edit);

    TSlaveMemory& Memory;
    std::deque<TEdit> Edits;
    size_t Done = 0; ///< Edits[0 .. Done) are applied
    std::optional<size_t> SavedAt = 0; ///< Done when last stored; none once that edit is gone
    std::optional<TRowsSnapshot> Open; ///< rows before the open in-place editor
};

/// Whether a commit into register column Col writes the next register too.
bool WritesTwoRegisters(int Col);
