/*
 * Reads and writes ranges of a slave's tables as JSON arrays. Both directions find the memory
 * behind the table, let CheckedItems match the type to the table and the range to its size, and
 * then move the whole range through one buffer. For registers, JoinValue and RegisterValue turn
 * words into a JSON number, while RegisterBits and SplitValue go the other way. A write converts
 * the complete array before it touches the memory, so one bad value leaves the table as it was.
 */
#include "emulator/control/TableAccess.h"

#include "common/base/Errors.h"
#include "common/control/ControlRequest.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Words is the number of items one value takes up in its table: registers for the numeric types, a
// single bit for bool.
struct TTypeInfo {
    TApiValueType Type;
    const char* Name;
    int Words;
};

// Info indexes this array by the enum's value, so the entries must stand in the order in which
// TApiValueType declares them.
constexpr std::array TypeInfos {
    TTypeInfo { TApiValueType::U16, "u16", 1 },
    TTypeInfo { TApiValueType::I16, "i16", 1 },
    TTypeInfo { TApiValueType::U32, "u32", 2 },
    TTypeInfo { TApiValueType::I32, "i32", 2 },
    TTypeInfo { TApiValueType::U64, "u64", 4 },
    TTypeInfo { TApiValueType::I64, "i64", 4 },
    TTypeInfo { TApiValueType::F32, "f32", 2 },
    TTypeInfo { TApiValueType::F64, "f64", 4 },
    TTypeInfo { TApiValueType::Bool, "bool", 1 },
};

const TTypeInfo& Info(TApiValueType Type)
{
    return TypeInfos[static_cast<size_t>(Type)];
}

// The memory that holds Table as masters read it.
TSlaveMemory& HolderOf(const TSlaveTables& Tables, TMemoryTable Table)
{
    // Callers get a reference and need no null check of their own; a table without a holder ends
    // the request here.
    if (TSlaveMemory* memory = Tables.Holder(Table))
        return *memory;
    throw EControlRequest(404,
        std::string("The table ") + MemoryTableName(Table)
            + " holds no values in this project: its input registers read zeros (InputRegisters=Zeros).");
}

int32_t TableSize(const TSlaveMemory& Memory, TMemoryTable Table)
{
    return HoldsRegisters(Table) ? Memory.NumRegisters() : Memory.NumBits();
}

// The number of items (registers or bits) the range covers, once it is known to fit.
int32_t CheckedItems(const TSlaveMemory& Memory, const TTableRange& Range)
{
    const int32_t size = TableSize(Memory, Range.Table);
    // True for both mismatches: a register table asked for bool, and a bit table asked for a
    // numeric type.
    if (HoldsRegisters(Range.Table) == (Range.Type == TApiValueType::Bool))
        throw EControlRequest(400,
            std::string("The type ") + ValueTypeName(Range.Type) + " does not apply to the table "
                + MemoryTableName(Range.Table) + ".");
    // Computed in 64 bits, since a large Count times 4 words would overflow int32_t. In a table of
    // 100 registers, 3 values of f64 take 12 items: from 88 they end exactly at 100 and fit, from
    // 89 they reach 101 and are refused.
    const int64_t items = int64_t { Range.Count } * Info(Range.Type).Words;
    if (Range.Count < 1 || Range.Start < 0 || Range.Start + items > size)
        throw EControlRequest(400,
            "The table " + std::string(MemoryTableName(Range.Table)) + " has addresses 0 to " + std::to_string(size - 1)
                + ", which " + std::to_string(Range.Count) + " values of " + ValueTypeName(Range.Type) + " from "
                + std::to_string(Range.Start) + " do not fit.");
    return static_cast<int32_t>(items);
}

nlohmann::json RegisterValue(TApiValueType Type, uint64_t Bits)
{
    switch (Type) {
    case TApiValueType::U16:
    case TApiValueType::U32:
    case TApiValueType::U64:
        return Bits;
    case TApiValueType::I16:
        // The narrowing restores the sign: the register 65535 reads as -1.
        return static_cast<int16_t>(Bits);
    case TApiValueType::I32:
        return static_cast<int32_t>(Bits);
    case TApiValueType::I64:
        return static_cast<int64_t>(Bits);
    case TApiValueType::F32:
        return std::bit_cast<float>(static_cast<uint32_t>(Bits));
    case TApiValueType::F64:
    case TApiValueType::Bool:
        // Bool shares the way out of F64 only to complete the switch; CheckedItems refuses it for
        // register tables before a value gets here.
        break;
    }
    return std::bit_cast<double>(Bits);
}

// The bits of Value as Type; throws for a value the type cannot hold.
uint64_t RegisterBits(TApiValueType Type, const nlohmann::json& Value, size_t Index)
{
    // Only builds the exception, with the value's index and its JSON text; each caller throws it.
    auto refuse = [&](const char* Why) {
        return EControlRequest(400, "Value " + std::to_string(Index) + " (" + Value.dump() + ") " + Why + ".");
    };
    if (Type == TApiValueType::F32 || Type == TApiValueType::F64) {
        if (!Value.is_number())
            throw refuse("is not a number");
        const double number = Value.get<double>();
        if (Type == TApiValueType::F64)
            return std::bit_cast<uint64_t>(number);
        // Without this check a finite number such as 1e39 would have no float to become. Numbers
        // within the range are rounded to the nearest float.
        if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max())
            throw refuse("lies beyond the range of f32");
        return std::bit_cast<uint32_t>(static_cast<float>(number));
    }
    if (!Value.is_number_integer())
        throw refuse("is not a whole number");
    const int words = Info(Type).Words;
    const bool isSigned = Type == TApiValueType::I16 || Type == TApiValueType::I32 || Type == TApiValueType::I64;
    // A signed type gives one bit to the sign. For i16 that leaves 15 bits, a max of 32767 and a
    // min of -32768; for u32 all 32 bits count and min is 0.
    const int bits = 16 * words - (isSigned ? 1 : 0);
    // Shifting a 64-bit number by 64 is undefined, so u64 takes its limit directly. The next line
    // does the same for i64, where 2 to the power of 63 does not fit int64_t.
    const uint64_t max = bits == 64 ? UINT64_MAX : (uint64_t { 1 } << bits) - 1;
    const int64_t min = !isSigned ? 0 : bits == 63 ? INT64_MIN : -(int64_t { 1 } << bits);
    // JSON keeps a number that fits int64_t as signed, a larger one as unsigned.
    const bool negative = Value.is_number_unsigned() ? false : Value.get<int64_t>() < 0;
    // Each branch compares numbers of the same signedness. A mixed comparison would turn -1 into
    // the largest unsigned number.
    if (negative ? Value.get<int64_t>() < min : Value.get<uint64_t>() > max)
        throw refuse((std::string("lies beyond the range of ") + ValueTypeName(Type)).c_str());
    // Negative numbers as two's complement: the split keeps the low bits of the width.
    return negative ? static_cast<uint64_t>(Value.get<int64_t>()) : Value.get<uint64_t>();
}

bool BitValue(const nlohmann::json& Value, size_t Index)
{
    if (Value.is_boolean())
        return Value.get<bool>();
    // The integer test comes first because JSON compares 1.0 equal to 1, and a float is not taken
    // as a bit.
    if (Value.is_number_integer() && (Value == 0 || Value == 1))
        return Value == 1;
    throw EControlRequest(
        400, "Value " + std::to_string(Index) + " (" + Value.dump() + ") is neither true, false, 0 nor 1.");
}

// A 16-bit value is its register: the byte order lays out the wider ones only.
TByteOrder OrderOf(const TTableRange& Range)
{
    // Reading and writing both ask here, so a u16 or i16 comes back as written whatever Order the
    // range carries.
    return Info(Range.Type).Words == 1 ? TByteOrder::ABCD : Range.Order;
}

// A stored text that is not a number stops the table's own batch operations.
EControlRequest BadStoredText()
{
    return EControlRequest(409, "The range holds a stored text that is not a number; edit it in the table first.");
}

} // namespace

const char* ValueTypeName(TApiValueType Type)
{
    return Info(Type).Name;
}

std::optional<TApiValueType> ValueTypeNamed(std::string_view Text)
{
    // The match is exact and minds case: "U16" finds nothing.
    for (const TTypeInfo& info : TypeInfos)
        if (Text == info.Name)
            return info.Type;
    return std::nullopt;
}

nlohmann::json ReadTable(const TSlaveTables& Tables, const TTableRange& Range)
{
    const TSlaveMemory& Memory = HolderOf(Tables, Range.Table);
    const int32_t items = CheckedItems(Memory, Range);
    nlohmann::json values = nlohmann::json::array();
    try {
        if (!HoldsRegisters(Range.Table)) {
            // A plain bool array, because std::vector<bool> packs its bits and has no bool pointer
            // to hand out.
            const auto bits = std::make_unique<bool[]>(static_cast<size_t>(items));
            // Protocol addresses count from 0 and the memory's items from 1, hence the + 1 here
            // and in the three other accesses.
            Memory.GetBitValues(Range.Start + 1, items, bits.get());
            for (int32_t i = 0; i < items; ++i)
                values.push_back(bits[i]);
            return values;
        }
        std::vector<uint16_t> registers(static_cast<size_t>(items));
        Memory.GetRegisterValues(Range.Start + 1, items, registers.data());
        const int words = Info(Range.Type).Words;
        // Value i starts at register i * words: three u32 values start at 0, 2 and 4 of the
        // buffer.
        for (int32_t i = 0; i < Range.Count; ++i)
            values.push_back(RegisterValue(Range.Type, JoinValue(OrderOf(Range), &registers[i * words], words)));
    } catch (const EConvertError&) {
        throw BadStoredText();
    }
    return values;
}

void WriteTable(const TSlaveTables& Tables, const TTableRange& Range, const nlohmann::json& Values)
{
    TSlaveMemory& Memory = HolderOf(Tables, Range.Table);
    if (!Values.is_array())
        throw EControlRequest(400, "The body's values must be a JSON array.");
    TTableRange range = Range;
    // The array's length replaces the caller's Count. A length beyond int32_t is capped, so the
    // conversion cannot wrap it to a small or negative count.
    range.Count = static_cast<int32_t>(std::min<size_t>(Values.size(), INT32_MAX));
    if (Values.empty())
        throw EControlRequest(400, "The body's values hold no value.");
    const int32_t items = CheckedItems(Memory, range);
    try {
        if (!HoldsRegisters(range.Table)) {
            // A bool takes one item, so Values.size() equals items once CheckedItems has passed.
            const auto bits = std::make_unique<bool[]>(Values.size());
            for (size_t i = 0; i < Values.size(); ++i)
                bits[i] = BitValue(Values[i], i);
            Memory.SetBitValues(range.Start + 1, items, bits.get());
            return;
        }
        const int words = Info(range.Type).Words;
        std::vector<uint16_t> registers(static_cast<size_t>(items));
        for (size_t i = 0; i < Values.size(); ++i)
            SplitValue(OrderOf(range), RegisterBits(range.Type, Values[i], i), words, &registers[i * words]);
        // The only change to the register table, made once every value has been converted.
        Memory.SetRegisterValues(range.Start + 1, items, registers.data());
    } catch (const EConvertError&) {
        throw BadStoredText();
    }
}
