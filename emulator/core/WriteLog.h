#pragma once
// The masters' writes in the order they were stored, each with a sequence number, for an
// observer that waits for the write its master is to make. The request handlers add to it
// (one short lock per write request, none for reads); it keeps the latest Capacity writes.
#include "emulator/core/memory/MemoryTable.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

struct TMasterWrite {
    uint64_t Seq = 0; ///< 1 for the first write, one more for each
    std::chrono::system_clock::time_point Time;
    std::string Master;
    uint8_t Function = 0;
    TMemoryTable Table = TMemoryTable::HoldingRegisters;
    int32_t Address = 0; ///< the first item's protocol address, from 0
    std::vector<uint16_t> Values; ///< registers, or 0 and 1 for bits
};

class TWriteLog {
public:
    static constexpr size_t Capacity = 10000;

    void Add(const std::string& Master, uint8_t Function, TMemoryTable Table, int32_t Address,
        std::span<const uint16_t> Values);
    void Add(
        const std::string& Master, uint8_t Function, TMemoryTable Table, int32_t Address, std::span<const bool> Values);

    /// Up to Max writes after the one numbered Seq, oldest first; when there is none yet,
    /// waits up to Wait for one, or until Cancel is set and WakeWaiters called.
    std::vector<TMasterWrite> After(
        uint64_t Seq, size_t Max, std::chrono::milliseconds Wait, const std::atomic<bool>& Cancel) const;
    /// The number of the latest write; 0 before the first.
    uint64_t LastSeq() const;
    /// Lets every waiting After look at its Cancel flag.
    void WakeWaiters();

private:
    void Append(TMasterWrite Write);

    mutable std::mutex Lock;
    mutable std::condition_variable Added;
    std::deque<TMasterWrite> Writes; ///< guarded by Lock
    uint64_t Last = 0; ///< guarded by Lock
};
