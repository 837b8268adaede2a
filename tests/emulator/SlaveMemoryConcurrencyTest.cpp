/*
 * Runs writers and readers against one small TSlaveMemory at the same time and checks that no
 * reader sees a half-finished write. The writers store values with a built-in relation, such as
 * complementary words or equal batch items, so a reader can recognise a torn state without knowing
 * which round it caught. A latch releases the threads together, and once they are joined the final
 * contents are checked against the last round.
 */
#include "common/base/Conversions.h"
#include "emulator/core/memory/SlaveMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t Registers = 12;
constexpr int Rounds = 10000;

// A pair written by one SetRegisterDValue: the high word is the complement of the low word.
uint32_t PairValue(uint32_t Seed)
{
    // 7919 is odd, so seeds less than 65536 apart give different low words, and halves of two
    // different writes can't pass as a pair. Seed 1 gives low 0x1EEF and high 0xE110.
    const auto low = static_cast<uint16_t>(Seed * 7919u);
    return low | static_cast<uint32_t>(static_cast<uint16_t>(~low)) << 16;
}

bool IsPairValue(uint32_t Value)
{
    return static_cast<uint16_t>(Value >> 16) == static_cast<uint16_t>(~Value);
}

// The texts of one row agree with its value: the one-register views show it and the
// two-register views hold it as their low word, "DWord" and "Float" from the same bits.
std::string RowFault(const std::vector<std::string>& Cells)
{
    const uint32_t value = static_cast<uint16_t>(StrToInt(Cells[ValueCol]));
    const auto dword = static_cast<uint32_t>(StrToInt(Cells[DWordCol]));
    for (const TRegisterColumn col : { WordCol, HexCol, BinaryCol })
        if (Cells[col] != RegisterViewText(col, value))
            return "view " + std::to_string(col) + " shows " + Cells[col] + " for " + Cells[ValueCol];
    // Only the low word can be checked from one row, since the high word belongs to the next
    // register.
    if ((dword & 0xFFFF) != value)
        return "DWord " + Cells[DWordCol] + " for value " + Cells[ValueCol];
    if (Cells[FloatCol] != FloatViewText(dword))
        return "Float " + Cells[FloatCol] + " for DWord " + Cells[DWordCol];
    return {};
}

TEST(SlaveMemoryConcurrency, NeighbouringWritesNeverShowATornState)
{
    TSlaveMemory memory;
    memory.SetNumRegisters(Registers);
    memory.SetNumBits(8);
    memory.FillRegisters(true, 0);
    memory.FillBits(true, 0);
    // The pairs need a valid start value before the threads run, because 0 is not a pair: its high
    // word would have to be 0xFFFF.
    for (const int32_t pair : { 2, 4 })
        memory.SetRegisterDValue(pair, PairValue(0));

    std::vector<std::function<void()>> jobs;
    // Two pairs side by side, so row 3's views read one writer's high word and the other's low word.
    for (const int32_t pair : { 2, 4 })
        jobs.emplace_back([&memory, pair] {
            for (uint32_t k = 1; k <= Rounds; ++k)
                memory.SetRegisterDValue(pair, PairValue(k + static_cast<uint32_t>(pair)));
        });
    jobs.emplace_back([&memory] {
        for (int k = 1; k <= Rounds; ++k) {
            const auto v = static_cast<uint16_t>(k);
            const uint16_t block[4] = { v, v, v, v };
            memory.SetRegisterValue(6, static_cast<uint16_t>(~v));
            memory.SetRegisterValues(7, 4, block);
            // All four items of a batch are equal, so a reader only has to compare the first with
            // the last to notice a batch caught halfway.
            const bool bits[4] = { k % 2 == 0, k % 2 == 0, k % 2 == 0, k % 2 == 0 };
            memory.SetBitValues(1, 4, bits);
            // Cycles through rows 1 to 12. The note takes no part in the numeric views, so it adds
            // contention without upsetting the row checks.
            memory.SetRegisterCell(1 + k % Registers, InfoCol, "note " + std::to_string(k));
        }
    });
    jobs.emplace_back([&memory] {
        for (int k = 0; k < Rounds; ++k) {
            for (const int32_t pair : { 2, 4 }) {
                const uint32_t dword = memory.GetRegisterDValue(pair);
                if (!IsPairValue(dword)) {
                    ADD_FAILURE() << "pair " << pair << " read torn: " << std::hex << dword;
                    return;
                }
            }
            uint16_t block[4];
            memory.GetRegisterValues(7, 4, block);
            bool bits[4];
            memory.GetBitValues(1, 4, bits);
            if (block[0] != block[3] || bits[0] != bits[3]) {
                ADD_FAILURE() << "batch read torn";
                return;
            }
        }
    });
    jobs.emplace_back([&memory] {
        for (int k = 0; k < Rounds; ++k)
            for (int32_t row = 1; row <= Registers; ++row) {
                // The row is fetched in one call because cells fetched one by one could come from
                // different moments and disagree without any fault.
                const std::vector<std::string> cells = memory.RegisterRow(row);
                std::string fault = RowFault(cells);
                // Only rows 2 and 4 start a pair. Row 3, for example, joins the high word of one
                // pair to the low word of the next.
                if (fault.empty() && (row == 2 || row == 4) && !IsPairValue(StrToInt(cells[DWordCol])))
                    fault = "pair view torn: " + cells[DWordCol];
                if (!fault.empty()) {
                    ADD_FAILURE() << "row " << row << ": " << fault;
                    return;
                }
            }
    });
    jobs.emplace_back([&memory] {
        uint64_t seen = 0;
        for (int k = 0; k < Rounds; ++k) {
            const uint64_t count = memory.ChangeCount();
            const TMemoryChanges changes = memory.TakeChanges();
            // Registers + 1 is the spare row below the last register, so 13 is the highest row a
            // report may name.
            if (count < seen || (!changes.RegisterRows.empty() && changes.RegisterRows.back() > Registers + 1)) {
                ADD_FAILURE() << "change report out of order or range";
                return;
            }
            seen = count;
        }
    });

    // Every thread starts its loop together with the others, so the operations overlap.
    std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
    std::vector<std::thread> threads;
    // Capturing job by reference holds because jobs is not changed from here on and outlives the
    // joined threads.
    for (auto& job : jobs)
        threads.emplace_back([&start, &job] {
            start.arrive_and_wait();
            job();
        });
    for (auto& thread : threads)
        thread.join();

    // At rest every two-register view holds exactly its register and the next one.
    for (int32_t row = 1; row <= Registers; ++row) {
        // For row 12 the next register lies outside the table and reads 0, so the expected high
        // word is 0.
        const uint32_t expected = memory.GetRegisterValue(row) + 65536u * memory.GetRegisterValue(row + 1);
        EXPECT_EQ(memory.RegisterCell(row, DWordCol), std::to_string(static_cast<int32_t>(expected))) << row;
        EXPECT_EQ(RowFault(memory.RegisterRow(row)), "") << row;
    }
    // Each pair has a single writer, whose last seed is Rounds plus the pair number, here 10002
    // and for the other pair 10004.
    EXPECT_EQ(memory.GetRegisterDValue(2), PairValue(Rounds + 2));
    EXPECT_EQ(memory.GetRegisterDValue(4), PairValue(Rounds + 4));
}

} // namespace
