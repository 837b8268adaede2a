/*
 * Turns pairs of Modbus request and answer into a picture of each device unit. Add picks the unit,
 * notes port, framing and master, then sends the exchange one of two ways: an exception answer is
 * counted and, for code 2, goes to Refuse; any other goes to Learn, which checks it against its
 * request and stores the values through Set. Function, Master and TimeUs describe the exchange at
 * hand: Add fills them first, and the other three methods rely on them. Learn finishes its checks
 * before its first Set, so a mismatched answer changes no point.
 */
#include "emulator/learn/DeviceLearner.h"

#include <algorithm>

namespace {

constexpr size_t TableSize = 65536;

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The table a read or write function reaches.
std::optional<TMemoryTable> TableOf(uint8_t Function)
{
    switch (Function) {
    case 1:
    case 5:
    case 15:
        return TMemoryTable::Coils;
    case 2:
        return TMemoryTable::DiscreteInputs;
    case 4:
        return TMemoryTable::InputRegisters;
    case 3:
    case 6:
    case 16:
    case 22:
    case 23:
        return TMemoryTable::HoldingRegisters;
    default:
        return std::nullopt;
    }
}

// Start and count of a request for Count points from Start, within the 65536 addresses.
bool Within(uint32_t Start, uint32_t Count, uint32_t MaxCount)
{
    // Callers pass 16-bit fields widened to 32 bits, so the sum cannot wrap. Start 65535 with
    // Count 1 gives 65536 and passes; with Count 2 it is refused.
    return Count >= 1 && Count <= MaxCount && Start + Count <= TableSize;
}

} // namespace

TDeviceLearner::TDeviceLearner(bool KeepSeries)
    : KeepSeries(KeepSeries)
{
}

void TDeviceLearner::Add(const TModbusExchange& Exchange)
{
    // Returning before the map lookup keeps an empty exchange from creating a unit. A mismatched
    // one, found further down, still leaves its unit, port and master recorded.
    if (Exchange.Request.empty() || Exchange.Answer.empty())
        return;
    TLearntUnit& unit = LearntUnits[Exchange.Unit];
    ++unit.Ports[Exchange.Device->Port];
    unit.Rtu |= Exchange.Rtu;
    Function = Exchange.Request[0];
    TEndpoint master = *Exchange.Master;
    // Without its port, a master that reconnects from another local port keeps the same index.
    master.Port = 0;
    const auto [known, added] = unit.MasterIndex.try_emplace(master, uint16_t(unit.Masters.size()));
    if (added) {
        if (unit.Masters.size() >= UINT16_MAX) {
            // So many masters are told apart no further: the last one stands for the rest.
            unit.MasterIndex.erase(known);
            // Masters holds at most 65535 entries, with indexes 0 to 65534, so 65535 matches none
            // of them; SightingsText prints such a sighting as "other masters".
            Master = UINT16_MAX;
        } else {
            unit.Masters.push_back(master);
            Master = known->second;
        }
    } else {
        Master = known->second;
    }
    TimeUs = Exchange.TimeUs;
    const std::span<const uint8_t> answer = Exchange.Answer;
    // An exception answer is the function with its top bit set, then the code: request function 3
    // answered by 0x83 0x02 is counted under (3, 2), and its addresses are marked as refused.
    if (answer[0] == (Function | 0x80) && answer.size() == 2) {
        ++unit.Exceptions[{ Function, answer[1] }];
        if (answer[1] == 2)
            Refuse(unit, Exchange.Request.data(), Exchange.Request.size());
        return;
    }
    if (answer[0] != Function || !Learn(unit, Exchange.Request, answer)) {
        ++Mismatches;
        return;
    }
    ++unit.Functions[Function];
}

// Address must lie in 0..65535, which the callers ensure through Within or by taking it from a
// 16-bit field. The points are allocated in one go at the first value, so a table never reached
// costs no such memory.
void TDeviceLearner::Set(TLearntUnit& Unit, TMemoryTable Table, int32_t Address, uint16_t Value)
{
    TLearntTable& table = Unit.Table(Table);
    if (table.Points.empty())
        table.Points.resize(TableSize);
    table.Size = std::max(table.Size, Address + 1);
    TLearntPoint& point = table.Points[static_cast<size_t>(Address)];
    // A sample is kept for the first value and for each change after it: the values 5, 5, 7 leave
    // two samples, 5 and 7.
    if (KeepSeries && (!point.Seen || point.Value != Value)) {
        std::vector<TReplaySample>& samples = Unit.Series[{ Table, Address }];
        samples.push_back({ TimeUs / 1000, Value });
    }
    point.Seen = true;
    point.Value = Value;
    // Sorted, so that a point that many masters reach is still found at once.
    auto before = [](const TSighting& Sighting, std::pair<uint8_t, uint16_t> Key) {
        return std::make_pair(Sighting.Function, Sighting.Master) < Key;
    };
    // The search key must order as Sightings is sorted, by function and then master. A new pair is
    // inserted at its place with the current time as FirstUs; a known pair only has its count
    // raised.
    const auto it
        = std::lower_bound(point.Sightings.begin(), point.Sightings.end(), std::make_pair(Function, Master), before);
    if (it != point.Sightings.end() && it->Function == Function && it->Master == Master)
        ++it->Count;
    else
        point.Sightings.insert(it, { Function, Master, 1, TimeUs });
}

void TDeviceLearner::Refuse(TLearntUnit& Unit, const uint8_t* Request, size_t Length)
{
    // Works from the request alone, since an exception names no address. Functions 5, 6 and 22
    // carry no count and stand for one address. A refused read of 10 registers from 100 marks 100
    // to 109, although some of them may exist; Gaps later drops those that were seen.
    const auto table = TableOf(Function);
    if (!table || Length < 3)
        return;
    const uint32_t start = Be16(Request + 1);
    uint32_t count = 1;
    if (Function <= 4 || Function == 15 || Function == 16) {
        if (Length < 5)
            return;
        count = Be16(Request + 3);
    } else if (Function == 23 && Length >= 5) {
        count = Be16(Request + 3); // the read part; a write part refused too cannot be told apart
    }
    if (!Within(start, count, 2000))
        return;
    TLearntTable& learnt = Unit.Table(*table);
    for (uint32_t i = 0; i < count; ++i)
        learnt.Refused.insert(static_cast<int32_t>(start + i));
    // The table reaches the refused addresses too, so that they become gaps of its map.
    if (learnt.Points.empty())
        learnt.Points.resize(TableSize);
    learnt.Size = std::max(learnt.Size, static_cast<int32_t>(start + count));
}

bool TDeviceLearner::Learn(TLearntUnit& Unit, std::span<const uint8_t> Request, std::span<const uint8_t> Answer)
{
    const uint8_t* q = Request.data();
    const uint8_t* a = Answer.data();
    const size_t qLength = Request.size(), aLength = Answer.size();
    const auto table = TableOf(Function);
    // Every request reaching a table starts with an address and a count or value.
    if (table && qLength < 5)
        return false;
    switch (Function) {
    case 1:
    case 2: {
        const uint32_t start = Be16(q + 1), count = Be16(q + 3);
        // Bits are packed eight to a byte, lowest first. For 10 bits a[1] must be 2 and the answer
        // 4 bytes long, and bit 9 is then bit 1 of a[3]. The length test has to come before a[1]
        // is read.
        if (qLength != 5 || !Within(start, count, 2000) || aLength < 2 || a[1] != (count + 7) / 8
            || aLength != 2u + a[1])
            return false;
        for (uint32_t i = 0; i < count; ++i)
            Set(Unit, *table, int32_t(start + i), (a[2 + i / 8] >> (i % 8)) & 1);
        return true;
    }
    case 3:
    case 4: {
        const uint32_t start = Be16(q + 1), count = Be16(q + 3);
        if (qLength != 5 || !Within(start, count, 125) || aLength < 2 || a[1] != 2 * count || aLength != 2u + a[1])
            return false;
        for (uint32_t i = 0; i < count; ++i)
            Set(Unit, *table, int32_t(start + i), Be16(a + 2 + 2 * i));
        return true;
    }
    case 5:
    case 6: {
        const uint16_t value = Be16(q + 3);
        // A single write is confirmed by an exact echo, so the value can be taken from the
        // request.
        if (qLength != 5 || aLength != 5 || !std::equal(q, q + 5, a))
            return false;
        if (Function == 5 && value != 0xFF00 && value != 0)
            return false;
        Set(Unit, *table, Be16(q + 1), Function == 5 ? value == 0xFF00 : value);
        return true;
    }
    case 15:
    case 16: {
        const uint32_t start = Be16(q + 1), count = Be16(q + 3);
        const size_t bytes = Function == 15 ? (count + 7) / 8 : 2 * count;
        // The values follow a 6-byte head: two registers need q[5] to be 4 and a request of 10
        // bytes. The answer repeats just the first five bytes.
        if (qLength < 6 || !Within(start, count, Function == 15 ? 1968 : 123) || q[5] != bytes || qLength != 6 + bytes
            || aLength != 5 || !std::equal(q, q + 5, a))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            Set(Unit, *table, int32_t(start + i),
                Function == 15 ? uint16_t((q[6 + i / 8] >> (i % 8)) & 1) : Be16(q + 6 + 2 * i));
        return true;
    }
    case 22: {
        if (qLength != 7 || aLength != 7 || !std::equal(q, q + 7, a))
            return false;
        const int32_t address = Be16(q + 1);
        const uint16_t andMask = Be16(q + 3), orMask = Be16(q + 5);
        const TLearntTable& holding = Unit.Table(*table);
        const uint16_t current = holding.Points.empty() ? 0 : holding.Points[size_t(address)].Value;
        // The answer carries no register value, so the result is worked out from the last one
        // learnt. With current 0x1234, AND mask 0xFF00 and OR mask 0x0056 it is 0x1200 | 0x0056 =
        // 0x1256.
        Set(Unit, *table, address, uint16_t((current & andMask) | (orMask & ~andMask)));
        return true;
    }
    case 23: {
        if (qLength < 10)
            return false;
        const uint32_t readStart = Be16(q + 1), readCount = Be16(q + 3);
        const uint32_t writeStart = Be16(q + 5), writeCount = Be16(q + 7);
        if (!Within(readStart, readCount, 125) || !Within(writeStart, writeCount, 121) || q[9] != 2 * writeCount
            || qLength != 10 + 2 * writeCount || aLength < 2 || a[1] != 2 * readCount || aLength != 2u + a[1])
            return false;
        // The device writes before it reads.
        for (uint32_t i = 0; i < writeCount; ++i)
            Set(Unit, *table, int32_t(writeStart + i), Be16(q + 10 + 2 * i));
        // Where the two ranges overlap, the value the device answered is stored last and stands.
        for (uint32_t i = 0; i < readCount; ++i)
            Set(Unit, *table, int32_t(readStart + i), Be16(a + 2 + 2 * i));
        return true;
    }
    default:
        // Other functions are counted; what they reach is no table.
        return true;
    }
}
