#include "emulator/core/memory/ByteOrder.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/MemoryTable.h"

#include <strings.h>

#include <string>

namespace {

template <typename TEnum, size_t N>
std::optional<TEnum> Named(std::string_view Text, const TEnum (&All)[N], const char* (*NameOf)(TEnum))
{
    const std::string text(Text);
    for (const TEnum candidate : All)
        if (strcasecmp(text.c_str(), NameOf(candidate)) == 0)
            return candidate;
    return std::nullopt;
}

} // namespace

std::optional<TByteOrder> ByteOrderNamed(std::string_view Text)
{
    static constexpr TByteOrder all[] = { TByteOrder::ABCD, TByteOrder::CDAB, TByteOrder::BADC, TByteOrder::DCBA };
    return Named(Text, all, ByteOrderName);
}

std::optional<TMemoryTable> MemoryTableNamed(std::string_view Text)
{
    static constexpr TMemoryTable all[] = { TMemoryTable::Coils, TMemoryTable::DiscreteInputs,
        TMemoryTable::InputRegisters, TMemoryTable::HoldingRegisters };
    return Named(Text, all, MemoryTableName);
}

std::optional<TInputRegisterMode> InputRegisterModeNamed(std::string_view Text)
{
    static constexpr TInputRegisterMode all[]
        = { TInputRegisterMode::Zeros, TInputRegisterMode::Holding, TInputRegisterMode::Own };
    return Named(Text, all, InputRegisterModeName);
}

std::optional<TDiscreteInputMode> DiscreteInputModeNamed(std::string_view Text)
{
    static constexpr TDiscreteInputMode all[] = { TDiscreteInputMode::Coils, TDiscreteInputMode::Own };
    return Named(Text, all, DiscreteInputModeName);
}
