/*
 * Checks how a memory address from 0 to 65535 is written and read in each of three bases. Valid
 * cases run both ways, address to text and back; refused texts must give no address at all, not a
 * nearby one.
 */
#include "emulator/core/memory/AddressNotation.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressNotation, EachBaseShowsTheAddressAndReadsItsOwnFormBack)
{
    // The Plc form is the table's digit followed by the address plus one, padded to four digits:
    // address 41 in the discrete inputs gives 1 and 0042. From address 9999 on the number needs
    // five digits, hence 410000.
    const struct {
        TAddressBase Base;
        TMemoryTable Table;
        int32_t Address;
        const char* Text;
    } cases[] = {
        { TAddressBase::Zero, TMemoryTable::HoldingRegisters, 0, "0" },
        { TAddressBase::Zero, TMemoryTable::Coils, 65535, "65535" },
        { TAddressBase::One, TMemoryTable::HoldingRegisters, 0, "1" },
        { TAddressBase::One, TMemoryTable::Coils, 65535, "65536" },
        { TAddressBase::Plc, TMemoryTable::Coils, 0, "00001" },
        { TAddressBase::Plc, TMemoryTable::DiscreteInputs, 41, "10042" },
        { TAddressBase::Plc, TMemoryTable::InputRegisters, 9998, "39999" },
        { TAddressBase::Plc, TMemoryTable::HoldingRegisters, 0, "40001" },
        { TAddressBase::Plc, TMemoryTable::HoldingRegisters, 9999, "410000" },
        { TAddressBase::Plc, TMemoryTable::HoldingRegisters, 65535, "465536" },
    };
    for (const auto& [base, table, address, text] : cases) {
        EXPECT_EQ(AddressText(base, table, address), text);
        EXPECT_EQ(AddressFromText(base, table, text), address) << text;
    }
    // Reading is looser than writing: spaces around the number are dropped and $ marks
    // hexadecimal, so $10 is 16.
    EXPECT_EQ(AddressFromText(TAddressBase::One, TMemoryTable::Coils, " 7 "), 6);
    EXPECT_EQ(AddressFromText(TAddressBase::Zero, TMemoryTable::Coils, "$10"), 16);
}

TEST(AddressNotation, ATextNotInTheBasesFormReachesNoAddress)
{
    // The limits move with the base: 65536 is too high from zero but the last address from one,
    // where 0 is too low. In the Plc form 40000 would stand for number 0, and 4001 lacks a digit.
    const struct {
        TAddressBase Base;
        TMemoryTable Table;
        const char* Text;
    } bad[] = {
        { TAddressBase::Zero, TMemoryTable::HoldingRegisters, "65536" },
        { TAddressBase::Zero, TMemoryTable::HoldingRegisters, "-1" },
        { TAddressBase::Zero, TMemoryTable::HoldingRegisters, "" },
        { TAddressBase::One, TMemoryTable::HoldingRegisters, "0" },
        { TAddressBase::One, TMemoryTable::HoldingRegisters, "65537" },
        { TAddressBase::Plc, TMemoryTable::HoldingRegisters, "30001" }, // another table's number
        { TAddressBase::Plc, TMemoryTable::HoldingRegisters, "40000" },
        { TAddressBase::Plc, TMemoryTable::HoldingRegisters, "400001" }, // four digits are enough there
        { TAddressBase::Plc, TMemoryTable::HoldingRegisters, "465537" },
        { TAddressBase::Plc, TMemoryTable::HoldingRegisters, "4001" },
        { TAddressBase::Plc, TMemoryTable::Coils, "1" },
        { TAddressBase::Plc, TMemoryTable::Coils, "0000a" },
    };
    for (const auto& [base, table, text] : bad)
        EXPECT_EQ(AddressFromText(base, table, text), std::nullopt) << AddressBaseName(base) << " " << text;
    // Each base's name has to lead back to the same base.
    for (const TAddressBase base : { TAddressBase::Zero, TAddressBase::One, TAddressBase::Plc })
        EXPECT_EQ(AddressBaseNamed(AddressBaseName(base)), base);
    EXPECT_EQ(AddressBaseNamed("plc"), TAddressBase::Plc);
    EXPECT_EQ(AddressBaseNamed("2"), std::nullopt);
}

} // namespace
