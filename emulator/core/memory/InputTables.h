#pragma once
// Which memory functions 4 and 2 read. A slave of the first kind has holding registers and
// coils only: function 4 answers zeros and function 2 reads the coils. A device model may
// give input registers and discrete inputs tables of their own, which masters read and
// never write (the window and the script may).
//
// The outputs' memory holds the holding registers and the coils; the inputs' memory, a
// second TSlaveMemory, holds own input registers in its register table and own discrete
// inputs in its bit table, so both keep the rows, views and files of the first kind.
#include "emulator/core/memory/MemoryTable.h"
#include "emulator/core/memory/SlaveMemory.h"

#include <atomic>
#include <optional>
#include <string_view>

/// What function 4 reads.
enum class TInputRegisterMode { Zeros, Holding, Own };
/// What function 2 reads.
enum class TDiscreteInputMode { Coils, Own };

/// "Zeros", "Holding" or "Own", as the project writes them.
const char* InputRegisterModeName(TInputRegisterMode Mode);
/// "Coils" or "Own".
const char* DiscreteInputModeName(TDiscreteInputMode Mode);
/// The mode named Text, in any case; none for any other text.
std::optional<TInputRegisterMode> InputRegisterModeNamed(std::string_view Text);
std::optional<TDiscreteInputMode> DiscreteInputModeNamed(std::string_view Text);

/// The four tables over the two memories, safe to use from any thread: the modes change on
/// the main thread while the emulator is stopped, the script may read them meanwhile.
class TSlaveTables {
public:
    TSlaveTables(TSlaveMemory& Outputs, TSlaveMemory& Inputs)
        : Outputs(Outputs)
        , Inputs(Inputs)
    {
    }

    TInputRegisterMode InputRegisters() const { return RegisterMode.load(std::memory_order_relaxed); }
    TDiscreteInputMode DiscreteInputs() const { return BitMode.load(std::memory_order_relaxed); }
    void SetInputRegisters(TInputRegisterMode Mode) { RegisterMode.store(Mode, std::memory_order_relaxed); }
    void SetDiscreteInputs(TDiscreteInputMode Mode) { BitMode.store(Mode, std::memory_order_relaxed); }
    /// Whether either input table has rows of its own.
    bool AnyOwn() const
    {
        return InputRegisters() == TInputRegisterMode::Own || DiscreteInputs() == TDiscreteInputMode::Own;
    }

    /// The memory whose register table (input, holding) or bit table (coils, discrete)
    /// Table reads; none for input registers that read zeros.
    TSlaveMemory* Holder(TMemoryTable Table) const;
    /// How many numbers masters reach in Table.
    int32_t Count(TMemoryTable Table) const;

    /// Gives the inputs' memory the outputs' byte order, which the wide views of both
    /// follow: before the input tables are shown or saved.
    void MatchByteOrder() const
    {
        if (Inputs.ByteOrder() != Outputs.ByteOrder())
            Inputs.SetByteOrder(Outputs.ByteOrder());
    }

    /// Reads number No (1-based) of Table; 0 or false where nothing is held.
    uint16_t GetRegister(TMemoryTable Table, int32_t No) const;
    bool GetBit(TMemoryTable Table, int32_t No) const;
    /// Writes number No of Table; ignored where nothing is held.
    void SetRegister(TMemoryTable Table, int32_t No, uint16_t Value) const;
    void SetBit(TMemoryTable Table, int32_t No, bool Value) const;

    TSlaveMemory& Outputs;
    TSlaveMemory& Inputs;

private:
    std::atomic<TInputRegisterMode> RegisterMode { TInputRegisterMode::Zeros };
    std::atomic<TDiscreteInputMode> BitMode { TDiscreteInputMode::Coils };
};
