#pragma once
// What the devices of a capture showed of themselves, unit by unit: the last value each
// register and bit was answered with or written, how it was seen, the functions and
// addresses the device refused, and, when asked for, every value a point took over time.
#include "emulator/core/memory/MemoryTable.h"
#include "emulator/core/project/ReplaySeries.h"
#include "emulator/learn/ModbusConversations.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

/// One way a point was seen: a function from a master.
struct TSighting {
    uint8_t Function = 0;
    uint16_t Master = 0; ///< index in its unit's Masters
    uint64_t Count = 0;
    int64_t FirstUs = 0;
};

struct TLearntPoint {
    bool Seen = false;
    uint16_t Value = 0;
    std::vector<TSighting> Sightings; ///< by function, then master
};

struct TLearntTable {
    /// 65536 points once the first one is seen, else none.
    std::vector<TLearntPoint> Points;
    /// Addresses the device refused with exception 2 (illegal data address).
    std::set<int32_t> Refused;
    /// One past the highest address seen; 0 when none was.
    int32_t Size = 0;
};

struct TLearntUnit {
    std::array<TLearntTable, 4> Tables; ///< by TMemoryTable
    std::map<uint8_t, uint64_t> Functions; ///< answered normally, how often
    std::map<std::pair<uint8_t, uint8_t>, uint64_t> Exceptions; ///< (function, exception code), how often
    std::map<uint16_t, uint64_t> Ports; ///< the device's TCP ports, exchanges on each
    bool Rtu = false; ///< seen as RTU frames over TCP
    std::vector<TEndpoint> Masters; ///< the masters' addresses (port 0), as the sightings count them
    std::map<TEndpoint, uint16_t> MasterIndex;
    TReplaySeries Series; ///< values as they changed, milliseconds since 1970

    TLearntTable& Table(TMemoryTable Table) { return Tables[static_cast<size_t>(Table)]; }
    const TLearntTable& Table(TMemoryTable Table) const { return Tables[static_cast<size_t>(Table)]; }
};

class TDeviceLearner {
public:
    /// KeepSeries: record every change of every point for replay.
    explicit TDeviceLearner(bool KeepSeries);

    /// One request and its answer; an answer that does not fit its request is counted.
    void Add(const TModbusExchange& Exchange);

    const std::map<uint8_t, TLearntUnit>& Units() const { return LearntUnits; }
    /// Answers that did not fit their requests.
    uint64_t Mismatched() const { return Mismatches; }

private:
    void Set(TLearntUnit& Unit, TMemoryTable Table, int32_t Address, uint16_t Value);
    void Refuse(TLearntUnit& Unit, const uint8_t* Request, size_t Length);
    bool Learn(TLearntUnit& Unit, std::span<const uint8_t> Request, std::span<const uint8_t> Answer);

    const bool KeepSeries;
    std::map<uint8_t, TLearntUnit> LearntUnits;
    uint64_t Mismatches = 0;
    // The exchange being learnt.
    uint8_t Function = 0;
    uint16_t Master = 0;
    int64_t TimeUs = 0;
};
