/*
 * Drives generator sets tick by tick at chosen times and reads the results back from slave memory,
 * then runs generators on a real thread. Definitions are parsed from option text and handed to a
 * TGeneratorSet together with replay series and a byte order, and each Tick writes into the
 * fixture's tables. Options and the Registers helper count addresses from 0 while the memory's own
 * accessors count from 1, so holding:5 is read back as register 6. The runner tests at the end use
 * memory of their own and wall-clock time instead of the fixture.
 */
#include "emulator/core/generators/GeneratorSet.h"
#include "common/base/Errors.h"
#include "emulator/core/generators/GeneratorRunner.h"
#include "emulator/core/generators/GeneratorTables.h"

#include "support/SlaveTables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class GeneratorSetTest : public ::testing::Test, protected TSlaveTablesFixture {
protected:
    // Every test starts from zeroed tables, so a cell that still reads 0 shows that no generator
    // wrote it. A test that needs more room must resize and fill again.
    void SetUp() override
    {
        Memory.SetNumRegisters(100);
        Memory.SetNumBits(16);
        Memory.FillRegisters(true, 0);
        Memory.FillBits(true, 0);
    }

    // Keeps the order of the options as given, which lets the overlap test hand its generators
    // over out of address order.
    static std::vector<TGeneratorDefinition> Definitions(std::initializer_list<const char*> Options)
    {
        std::vector<TGeneratorDefinition> definitions;
        for (const char* option : Options)
            definitions.push_back(ParseGeneratorOption(option));
        return definitions;
    }
};

struct TOrderCase {
    TByteOrder Order;
    std::vector<uint16_t> Float32; // 1.5: 0x3FC00000
    std::vector<uint16_t> UInt64; // 0x0001000200030004
    uint16_t Int16; // -2: 0xFFFE, its bytes swapped where the order swaps them
};

TEST_F(GeneratorSetTest, WideValuesLieInTheRegistersInTheByteOrder)
{
    // ABCD puts the high word first, CDAB reverses the words, BADC swaps the bytes inside each
    // word and DCBA does both. An int16 fills a single register, so the word order cannot show in
    // it: -2 is 0xFFFE under ABCD and CDAB, and 0xFEFF under the other two.
    const TOrderCase cases[] = {
        { TByteOrder::ABCD, { 0x3FC0, 0x0000 }, { 0x0001, 0x0002, 0x0003, 0x0004 }, 0xFFFE },
        { TByteOrder::CDAB, { 0x0000, 0x3FC0 }, { 0x0004, 0x0003, 0x0002, 0x0001 }, 0xFFFE },
        { TByteOrder::BADC, { 0xC03F, 0x0000 }, { 0x0100, 0x0200, 0x0300, 0x0400 }, 0xFEFF },
        { TByteOrder::DCBA, { 0x0000, 0xC03F }, { 0x0400, 0x0300, 0x0200, 0x0100 }, 0xFEFF },
    };
    for (const TOrderCase& c : cases) {
        SCOPED_TRACE(ByteOrderName(c.Order));
        TGeneratorSet set(
            Definitions({ "holding:10=constant:value=1.5,type=float32",
                "holding:20=constant:value=281483566841860,type=uint64", "holding:30=constant:value=-2,type=int16" }),
            {}, c.Order, 1);
        set.Tick(Tables, { 0, 0 });
        EXPECT_EQ(Registers(10, 2), c.Float32);
        EXPECT_EQ(Registers(20, 4), c.UInt64);
        EXPECT_EQ(Registers(30, 1), std::vector<uint16_t> { c.Int16 });
        // Register 12 follows the two words of the float, so a write that ran past its type's
        // width would show here.
        EXPECT_EQ(Registers(12, 1), std::vector<uint16_t> { 0 });
    }
}

TEST_F(GeneratorSetTest, AWriteToAGeneratedRegisterHoldsUntilTheNextTick)
{
    // The ramp climbs 10 per second, giving 25 at 2.5 s and 29 at 2.9 s. The toggle is on for the
    // first half of its 2 s period, so it is on at both of these times and off at 3 s.
    TGeneratorSet set(Definitions({ "holding:5=ramp:from=0,to=100,period=10s", "coils:2=toggle:period=2s" }), {},
        TByteOrder::ABCD, 1);
    set.Tick(Tables, { 2.5, 0 });
    EXPECT_EQ(Memory.GetRegisterValue(6), 25);
    EXPECT_TRUE(Memory.GetBitValue(3));
    // A master (or the script) writes between two ticks.
    Memory.SetRegisterValue(6, 999);
    Memory.SetBitValue(3, false);
    EXPECT_EQ(Memory.GetRegisterValue(6), 999);
    EXPECT_FALSE(Memory.GetBitValue(3));
    // The coil's generated value is the same as at the tick before, yet it has to be written
    // again. A set that wrote only values that changed would leave the coil at the false written
    // in between.
    set.Tick(Tables, { 2.9, 0 });
    EXPECT_EQ(Memory.GetRegisterValue(6), 29);
    EXPECT_TRUE(Memory.GetBitValue(3));
    set.Tick(Tables, { 3, 0 });
    EXPECT_FALSE(Memory.GetBitValue(3));
    // Registers beside the generated ones are never touched.
    EXPECT_EQ(Memory.GetRegisterValue(5), 0);
    EXPECT_EQ(Memory.GetRegisterValue(7), 0);
}

TEST_F(GeneratorSetTest, ACopyFollowsItsSourceScaledAndOffset)
{
    // A copy gives source * scale + offset: 21 * 2 + 1 = 43, and 10.0 * 0.5 = 5.0 for the float. A
    // coil that is on counts as 1, so a scale of 7 gives 7, and a copy into a coil turns on for a
    // source that is not 0.
    TGeneratorSet set(Definitions({ "holding:0=copy:source=holding:10,scale=2,offset=1",
                          "holding:2=copy:source=holding:20,scale=0.5,type=float32",
                          "holding:4=copy:source=coils:1,scale=7", "coils:5=copy:source=holding:10" }),
        {}, TByteOrder::CDAB, 1);
    Memory.SetRegisterValue(11, 21);
    Memory.SetRegisterFValue(21, 10.0F); // low word first, as CDAB
    Memory.SetBitValue(2, true);
    set.Tick(Tables, { 0, 0 });
    EXPECT_EQ(Memory.GetRegisterValue(1), 43);
    EXPECT_FLOAT_EQ(Memory.GetRegisterFValue(3), 5.0F);
    EXPECT_EQ(Memory.GetRegisterValue(5), 7);
    EXPECT_TRUE(Memory.GetBitValue(6));
    // With the source at 0 only the offset is left, 0 * 2 + 1 = 1, and the copied coil goes off.
    Memory.SetRegisterValue(11, 0);
    set.Tick(Tables, { 0.1, 0 });
    EXPECT_EQ(Memory.GetRegisterValue(1), 1);
    EXPECT_FALSE(Memory.GetBitValue(6));
}

TEST_F(GeneratorSetTest, ACopyWhoseSourceHoldsABadTextLeavesItsRegister)
{
    TGeneratorSet set(
        Definitions({ "holding:0=copy:source=holding:10", "holding:1=constant:value=5" }), {}, TByteOrder::ABCD, 1);
    Memory.SetRegisterValue(1, 77);
    // The cell gets a text that is no number, so the copy has no value to write and the 77 stays.
    // The constant next to it still gets its 5: one unreadable source does not end the tick for
    // the others.
    Memory.SetRegisterCell(11, ValueCol, "not a number");
    set.Tick(Tables, { 0, 0 });
    EXPECT_EQ(Memory.GetRegisterValue(1), 77);
    EXPECT_EQ(Memory.GetRegisterValue(2), 5);
}

struct TReplayCase {
    double Seconds;
    uint16_t Once; // loop=off
    uint16_t Looping; // loop=on: 4.5 s long (the last sample at 3 s and a mean gap of 1.5 s)
};

TEST_F(GeneratorSetTest, ReplayPlaysItsRegistersSamplesAtTheirTimes)
{
    // Samples are pairs of milliseconds and value, whereas Tick takes seconds. Both registers get
    // the same samples, so only the loop option can make them differ.
    TReplaySeries series;
    series[{ TMemoryTable::HoldingRegisters, 3 }] = { { 0, 5 }, { 1000, 6 }, { 3000, 7 } };
    series[{ TMemoryTable::HoldingRegisters, 4 }] = { { 0, 5 }, { 1000, 6 }, { 3000, 7 } };
    series[{ TMemoryTable::Coils, 0 }] = { { 0, 1 }, { 500, 0 } };
    TGeneratorSet set(
        Definitions({ "holding:3=replay", "holding:4=replay:loop=on", "coils:0=replay" }), series, TByteOrder::ABCD, 1);
    // A sample holds until the next one is due, so 0.999 s still gives 5. Played once, the last
    // value 7 stays for good. Looping, 4.5 s starts over with 5, 5.6 s is 1.1 s into the second
    // loop and gives 6, and 100 - 22 * 4.5 = 1 s gives 6 too.
    const TReplayCase cases[] = {
        { 0, 5, 5 }, { 0.999, 5, 5 }, { 1, 6, 6 }, { 2.999, 6, 6 }, { 3, 7, 7 }, { 4.4, 7, 7 }, { 4.5, 7, 5 },
        { 5.6, 7, 6 }, { 100, 7, 6 }, // 100 s is 22 loops and 1 s
    };
    for (const TReplayCase& c : cases) {
        SCOPED_TRACE(c.Seconds);
        set.Tick(Tables, { c.Seconds, 0 });
        EXPECT_EQ(Memory.GetRegisterValue(4), c.Once);
        EXPECT_EQ(Memory.GetRegisterValue(5), c.Looping);
        // The coil's second sample, 0 at 500 ms, is its last, and without a loop the coil never
        // comes on again.
        EXPECT_EQ(Memory.GetBitValue(1), c.Seconds < 0.5);
    }
}

TEST_F(GeneratorSetTest, ReplayBeforeItsFirstSampleOrWithoutSamplesLeavesItsRegister)
{
    // Register 1 has its first sample at 2 s, and register 2 has no series at all. Until a replay
    // has a sample to play it must leave what is there, not write a 0.
    TReplaySeries series;
    series[{ TMemoryTable::HoldingRegisters, 1 }] = { { 2000, 9 } };
    TGeneratorSet set(Definitions({ "holding:1=replay", "holding:2=replay" }), series, TByteOrder::ABCD, 1);
    Memory.SetRegisterValue(2, 11);
    Memory.SetRegisterValue(3, 12);
    set.Tick(Tables, { 1.9, 0 });
    EXPECT_EQ(Registers(1, 2), (std::vector<uint16_t> { 11, 12 }));
    set.Tick(Tables, { 2, 0 });
    EXPECT_EQ(Registers(1, 2), (std::vector<uint16_t> { 9, 12 }));
}

TEST_F(GeneratorSetTest, OverlappingGeneratorsWriteInAddressOrder)
{
    // 65537 is 0x00010001, so the uint32 puts 1 into both 40 and 41. The generator at 41 is listed
    // first but written second, because its address is higher, and its 7 replaces the low word.
    TGeneratorSet set(Definitions({ "holding:41=constant:value=7", "holding:40=constant:value=65537,type=uint32" }), {},
        TByteOrder::ABCD, 1);
    set.Tick(Tables, { 0, 0 });
    EXPECT_EQ(Registers(40, 2), (std::vector<uint16_t> { 1, 7 }));
}

TEST_F(GeneratorSetTest, RunsLongerThanABlockAreWrittenWhole)
{
    Memory.SetNumRegisters(2000);
    Memory.FillRegisters(true, 0);
    std::vector<TGeneratorDefinition> definitions;
    // Each address has a generator of its own and starts counting from its own number, so after 2
    // s address a holds a + 2. As the values all differ, a part of the run written at the wrong
    // place would be noticed.
    for (int32_t address = 0; address < 1000; ++address)
        definitions.push_back(
            ParseGenerator("holding:" + std::to_string(address), "counter:from=" + std::to_string(address)));
    TGeneratorSet set(definitions, {}, TByteOrder::ABCD, 1);
    set.Tick(Tables, { 2, 0 });
    const std::vector<uint16_t> values = Registers(0, 1001);
    for (int32_t address = 0; address < 1000; ++address)
        ASSERT_EQ(values[static_cast<size_t>(address)], address + 2) << address;
    EXPECT_EQ(values[1000], 0);
}

TEST_F(GeneratorSetTest, InputTablesOfTheirOwnAreWrittenAndInputsReadingZerosAreRefused)
{
    Inputs.SetNumRegisters(10);
    Inputs.FillRegisters(true, 0);
    Inputs.SetNumBits(10);
    Inputs.FillBits(true, 0);
    // In the Own modes the input tables live in Inputs and not in Memory, so the test looks at the
    // same addresses in both.
    Tables.SetInputRegisters(TInputRegisterMode::Own);
    Tables.SetDiscreteInputs(TDiscreteInputMode::Own);
    TGeneratorSet set(
        Definitions({ "input:3=constant:value=77", "discrete:2=constant:value=1" }), {}, TByteOrder::ABCD, 1);
    set.Tick(Tables, { 0, 0 });
    EXPECT_EQ(Inputs.GetRegisterValue(4), 77);
    EXPECT_TRUE(Inputs.GetBitValue(3));
    EXPECT_EQ(Memory.GetRegisterValue(4), 0) << "the holding register stays";
    EXPECT_FALSE(Memory.GetBitValue(3)) << "the coil stays";

    EXPECT_THROW(CheckGeneratorsFit(Definitions({ "input:12=uptime" }), Tables), EConvertError) << "beyond its 10";
    // Address 3 lies within the ten registers, so it is the Zeros mode alone that makes the check
    // throw here.
    Tables.SetInputRegisters(TInputRegisterMode::Zeros);
    EXPECT_THROW(CheckGeneratorsFit(Definitions({ "input:3=uptime" }), Tables), EConvertError);
}

TEST(GeneratorRunnerTest, TicksOnAThreadOfItsOwnUntilStopped)
{
    TSlaveMemory memory;
    TSlaveMemory inputs;
    const TSlaveTables tables(memory, inputs);
    memory.FillRegisters(true, 0);
    TGeneratorRunner runner(tables);
    TGeneratorSettings settings;
    settings.TickMs = 1; // held to the 10 ms the tick takes at least
    SetGenerator(settings, ParseGeneratorOption("holding:0=counter:period=10ms"));
    SetGenerator(settings, ParseGeneratorOption("holding:1=constant:value=4"));
    runner.Start(settings, {}, TByteOrder::ABCD);
    ASSERT_TRUE(runner.Active());
    const auto start = std::chrono::steady_clock::now();
    // The time limit turns a thread that never ticks into a failed test instead of an endless
    // loop.
    while (memory.GetRegisterValue(1) < 5 && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(1ms);
    // The counter needs 50 ms from the runner's start to reach 5, but this clock was read a little
    // after Start returned. The lower bound of 40 ms below leaves room for that delay.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(memory.GetRegisterValue(1), 5);
    EXPECT_EQ(memory.GetRegisterValue(2), 4);
    // Five counts of 10 ms, so never faster than the least tick.
    EXPECT_GE(elapsed, 40ms);
    runner.Stop();
    EXPECT_FALSE(runner.Active());
    // Read after Stop, so the count must not move again. Zeroing register 2 catches a late write
    // as well: a tick within the next 30 ms would put the constant 4 back.
    const uint64_t ticks = runner.Ticks();
    memory.SetRegisterValue(2, 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(runner.Ticks(), ticks);
    EXPECT_EQ(memory.GetRegisterValue(2), 0);
}

TEST(GeneratorRunnerTest, NoGeneratorsStartNoThread)
{
    TSlaveMemory memory;
    TSlaveMemory inputs;
    const TSlaveTables tables(memory, inputs);
    TGeneratorRunner runner(tables);
    // Default settings hold no generators, so there is nothing to tick and Active must stay false.
    runner.Start({}, {}, TByteOrder::ABCD);
    EXPECT_FALSE(runner.Active());
}

} // namespace
