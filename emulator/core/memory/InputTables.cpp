#include "emulator/core/memory/InputTables.h"

const char* InputRegisterModeName(TInputRegisterMode Mode)
{
    switch (Mode) {
    case TInputRegisterMode::Holding:
        return "Holding";
    case TInputRegisterMode::Own:
        return "Own";
    case TInputRegisterMode::Zeros:
        break;
    }
    return "Zeros";
}

const char* DiscreteInputModeName(TDiscreteInputMode Mode)
{
    return Mode == TDiscreteInputMode::Own ? "Own" : "Coils";
}

TSlaveMemory* TSlaveTables::Holder(TMemoryTable Table) const
{
    switch (Table) {
    case TMemoryTable::InputRegisters:
        if (InputRegisters() == TInputRegisterMode::Zeros)
            return nullptr;
        return InputRegisters() == TInputRegisterMode::Own ? &Inputs : &Outputs;
    case TMemoryTable::DiscreteInputs:
        return DiscreteInputs() == TDiscreteInputMode::Own ? &Inputs : &Outputs;
    case TMemoryTable::Coils:
    case TMemoryTable::HoldingRegisters:
        break;
    }
    return &Outputs;
}

int32_t TSlaveTables::Count(TMemoryTable Table) const
{
    // Zeros answer as many input registers as there are holding registers.
    const TSlaveMemory& memory = Holder(Table) ? *Holder(Table) : Outputs;
    return HoldsRegisters(Table) ? memory.NumRegisters() : memory.NumBits();
}

uint16_t TSlaveTables::GetRegister(TMemoryTable Table, int32_t No) const
{
    const TSlaveMemory* memory = Holder(Table);
    return memory && HoldsRegisters(Table) ? memory->GetRegisterValue(No) : 0;
}

bool TSlaveTables::GetBit(TMemoryTable Table, int32_t No) const
{
    const TSlaveMemory* memory = Holder(Table);
    return memory && !HoldsRegisters(Table) && memory->GetBitValue(No);
}

void TSlaveTables::SetRegister(TMemoryTable Table, int32_t No, uint16_t Value) const
{
    if (TSlaveMemory* memory = Holder(Table); memory && HoldsRegisters(Table))
        memory->SetRegisterValue(No, Value);
}

void TSlaveTables::SetBit(TMemoryTable Table, int32_t No, bool Value) const
{
    if (TSlaveMemory* memory = Holder(Table); memory && !HoldsRegisters(Table))
        memory->SetBitValue(No, Value);
}
