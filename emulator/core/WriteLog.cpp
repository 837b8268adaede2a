/*
 * Keeps the latest writes in a bounded queue for waiting readers. Both Add forms end in Append,
 * which numbers and stores the write under the lock, then wakes the readers blocked in After.
 */
#include "emulator/core/WriteLog.h"

#include <algorithm>

void TWriteLog::Add(
    const std::string& Master, uint8_t Function, TMemoryTable Table, int32_t Address, std::span<const uint16_t> Values)
{
    Append({ .Time = std::chrono::system_clock::now(),
        .Master = Master,
        .Function = Function,
        .Table = Table,
        .Address = Address,
        .Values = { Values.begin(), Values.end() } });
}

void TWriteLog::Add(
    const std::string& Master, uint8_t Function, TMemoryTable Table, int32_t Address, std::span<const bool> Values)
{
    std::vector<uint16_t> bits(Values.begin(), Values.end());
    Add(Master, Function, Table, Address, bits);
}

void TWriteLog::Append(TMasterWrite Write)
{
    {
        const std::lock_guard lock(Lock);
        Write.Seq = ++Last;
        Writes.push_back(std::move(Write));
        if (Writes.size() > Capacity)
            Writes.pop_front();
    }
    Added.notify_all();
}

std::vector<TMasterWrite> TWriteLog::After(
    uint64_t Seq, size_t Max, std::chrono::milliseconds Wait, const std::atomic<bool>& Cancel) const
{
    std::unique_lock lock(Lock);
    Added.wait_for(lock, Wait, [&] { return Last > Seq || Cancel.load(); });
    // Writes hold consecutive numbers, the oldest kept first.
    const uint64_t oldest = Writes.empty() ? Last + 1 : Writes.front().Seq;
    // With writes 5 to 9 kept, Seq 6 skips two and starts at 7; Seq 2 skips none, as 3 and 4 are
    // gone; Seq 9 skips all.
    const size_t skip = Seq < oldest ? 0 : std::min<uint64_t>(Seq - oldest + 1, Writes.size());
    const auto first = Writes.begin() + static_cast<std::ptrdiff_t>(skip);
    const size_t count = std::min(Max, Writes.size() - skip);
    return { first, first + static_cast<std::ptrdiff_t>(count) };
}

uint64_t TWriteLog::LastSeq() const
{
    const std::lock_guard lock(Lock);
    return Last;
}

void TWriteLog::WakeWaiters()
{
    {
        // Taken though nothing is changed: a waiter that has just read Cancel as false holds the
        // lock until it sleeps, so the notification cannot slip in between.
        const std::lock_guard lock(Lock);
    }
    Added.notify_all();
}
