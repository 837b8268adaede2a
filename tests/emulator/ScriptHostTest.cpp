/*
 * Runs Lua texts through a TScriptHost wired to in-memory register and bit tables, an event log
 * and a headless main thread, then checks what each run left behind. Scripts run on a thread of
 * their own while the test plays the main thread, so a test starts a run, keeps processing queued
 * work until the run ends, and only then reads the log. A run started with RunScript reports
 * failures as log lines; one started with StartTestRun hands a TScriptOutcome to its callback and
 * logs no outcome. Parameterized suites hold the tables of cases, single tests the sequences of
 * several runs.
 */
#include "emulator/core/script/ScriptHost.h"
#include "common/headless/HeadlessMainThread.h"
#include "common/runtime/EventLog.h"
#include "emulator/core/memory/InputTables.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/script/DefaultScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// main() running at full speed, so that loops in the tests take no pauses.
std::string Main(const std::string& Body)
{
    return "function main()\n  ScriptSpeed = 0\n  " + Body + "\nend\n";
}

// A script that has not ended after this long is ended and the test fails; generous, since
// a 64 MiB script runs for many seconds under the thread sanitizer on a loaded machine.
constexpr auto RunDeadline = 60s;

class ScriptHostTest : public ::testing::Test {
protected:
    // Host is declared last and so destroyed first: it works with the tables, the log, the main
    // thread and EmulatorRunning, which have to outlive it.
    THeadlessMainThread MainThread;
    // Gives the log a first entry that Lines() skips.
    TEventLog EventLog { "start" };
    TSlaveMemory Memory;
    TSlaveMemory Inputs;
    TSlaveTables Tables { Memory, Inputs };
    // Atomic because the test changes it while a script on the other thread may be asking for
    // Terminated, which is true when this is false.
    std::atomic<bool> EmulatorRunning { true };
    TScriptHost Host { Tables, EventLog, MainThread, [this] { return EmulatorRunning.load(); } };

    void SetUp() override
    {
        // Registers and coils start at zero, so a test can tell a cell the script wrote from one
        // it left alone.
        Memory.FillRegisters(true, 0);
        Memory.FillBits(true, 0);
    }

    /// The lines the test added to the log.
    std::vector<std::string> Lines() const
    {
        const auto& lines = EventLog.Lines();
        // The + 1 drops the "start" entry. That entry is also what makes the addition valid when a
        // test has logged nothing.
        return std::vector<std::string>(lines.begin() + 1, lines.end());
    }

    /// Runs queued work until Condition holds; false when the deadline passed first.
    template <class TCondition> bool WaitUntil(TCondition&& Condition)
    {
        // Uses the steady clock, so a change of the system time can neither shorten nor stretch
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + RunDeadline;
        while (!Condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Processing queued work here is needed, not just polite: a script that logs waits for
            // the main thread, and with plain sleeping it would never get on to fulfil the
            // condition.
            MainThread.WaitAndProcess(1ms);
        }
        return true;
    }

    /// Waits for the run to end; a run that does not end by itself is ended and fails the test.
    void AwaitEnd()
    {
        // True means the run ended within the deadline, which is the normal way out.
        if (Host.WaitForRun(RunDeadline))
            return;
        ADD_FAILURE() << "the script did not end by itself";
        Host.EndRun();
        // Waits again after the forced end, so that the fixture is not torn down around a script
        // that is still stopping.
        Host.WaitForRun(RunDeadline);
    }

    // For checks on the log: a failure of the script shows up as a line there, not as a returned
    // value.
    void Run(const std::string& Text)
    {
        Host.RunScript(Text);
        AwaitEnd();
    }

    // For checks on the outcome: the result text, code, message and position come back through the
    // callback.
    TScriptOutcome Test(const std::string& Text)
    {
        // Shared with the callback rather than captured by reference, because after a run that
        // outlasts both waits the callback could come when this function has returned.
        auto outcome = std::make_shared<TScriptOutcome>();
        // Stays in place if the callback never comes, so the text of the failed check tells why.
        outcome->Message = "never finished";
        Host.StartTestRun(Text, [this, outcome](const TScriptOutcome& finished) {
            EXPECT_TRUE(MainThread.IsMainThread());
            *outcome = finished;
        });
        AwaitEnd();
        // Reading it here relies on AwaitEnd having delivered the callback, which is queued to
        // this same thread, before it returns.
        return *outcome;
    }
};

// --- The host identifiers -------------------------------------------------------------

struct TIdentifierCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and made of
    // letters, digits or underscores.
    const char* Name;
    const char* Body; // main's body
    const char* Result; // main's result in the status line
    // Numbers here count from 1 while the script's indices count from 0: SetRegisterValue(0, ...)
    // is checked at register 1.
    std::vector<std::pair<int32_t, uint16_t>> Registers; // register number -> value afterwards
    std::vector<std::string> Log; // lines the run adds
};

// GoogleTest finds this overload by argument type and uses it to show the parameter; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const TIdentifierCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ScriptIdentifierTest : public ScriptHostTest, public ::testing::WithParamInterface<TIdentifierCase> { };

// Each case checks four things: the code, the result text, the registers named in the case and the
// exact list of log lines.
TEST_P(ScriptIdentifierTest, WorksOnTheMemory)
{
    const TIdentifierCase& c = GetParam();
    const TScriptOutcome outcome = Test(Main(c.Body));
    // Holds for the failing calls too: a host function given a bad argument logs a line and yields
    // nothing, and the run itself still succeeds.
    EXPECT_EQ(outcome.Code, TScriptError::None) << outcome.Message;
    EXPECT_EQ(outcome.ResultText, c.Result);
    for (const auto& [regNo, value] : c.Registers)
        EXPECT_EQ(Memory.GetRegisterValue(regNo), value) << "register " << regNo;
    EXPECT_EQ(Lines(), c.Log);
}

// Values wider than a register are stored low word first: the single 1.0 is 3F800000, so register
// 1 gets 0 and register 2 gets 3F80, which is 16256. Too large a value keeps its low 16 bits:
// 70000 - 65536 = 4464. At the last register only the low word fits, so 74565, hex 12345, leaves
// 2345, which is 9029. Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptIdentifierTest,
    ::testing::ValuesIn(std::vector<TIdentifierCase> {
        { "LowSixteenBitsStored", "SetRegisterValue(0, 70000)", "Empty", { { 1, 4464 } }, {} },
        { "MinusOneIs65535", "SetRegisterValue(0, -1) return GetRegisterValue(0)", "65535", { { 1, 65535 } }, {} },
        { "DValueMinusOne", "SetRegisterDValue(0, -1) return GetRegisterDValue(0)", "4294967295",
            { { 1, 65535 }, { 2, 65535 } }, {} },
        { "DValueAtLastRegisterLosesHighHalf", "SetRegisterDValue(999, 74565) return GetRegisterDValue(999)", "9029",
            { { 1000, 9029 } }, {} },
        { "FValueOne", "SetRegisterFValue(0, 1.0) return GetRegisterFValue(0) == 1.0", "True",
            { { 1, 0 }, { 2, 16256 } }, {} },
        { "FValueReadsAsFloat", "SetRegisterFValue(0, 1) return math.type(GetRegisterFValue(0))", "float",
            { { 1, 0 }, { 2, 16256 } }, {} },
        // 0.1 rounds to the single 3DCCCCCD.
        { "FValueRoundsToSingle", "SetRegisterFValue(4, 0.1) return GetRegisterFValue(4) == 0.1", "False",
            { { 5, 0xCCCD }, { 6, 0x3DCC } }, {} },
        { "Int32IsSigned", "SetRegisterInt32Value(0, -2) return GetRegisterInt32Value(0)", "-2",
            { { 1, 65534 }, { 2, 65535 } }, {} },
        { "Int64OverFourRegisters",
            "SetRegisterInt64Value(0, 0x0102030405060708) return GetRegisterInt64Value(0) == 0x0102030405060708",
            "True", { { 1, 0x0708 }, { 2, 0x0506 }, { 3, 0x0304 }, { 4, 0x0102 } }, {} },
        { "UInt64AboveTheIntegersReadsAsNumber",
            "SetRegisterUInt64Value(0, 2^63) return GetRegisterUInt64Value(0) == 2^63", "True",
            { { 1, 0 }, { 4, 0x8000 } }, {} },
        { "UInt64MinusOneIsAllOnes", "SetRegisterUInt64Value(0, -1) return GetRegisterInt64Value(0)", "-1",
            { { 1, 65535 }, { 4, 65535 } }, {} },
        { "DoubleOverFourRegisters", "SetRegisterDoubleValue(0, 1.5) return GetRegisterDoubleValue(0)", "1.5",
            { { 1, 0 }, { 3, 0 }, { 4, 0x3FF8 } }, {} },
        { "TextHighByteFirst", "SetRegisterText(0, 'ABC') return GetRegisterText(0, 3)", "ABC",
            { { 1, 0x4142 }, { 2, 0x4300 }, { 3, 0 } }, {} },
        { "TextSwapped", "SetRegisterText(0, 'ABC', true) return GetRegisterText(0, 2, true)", "ABC",
            { { 1, 0x4241 }, { 2, 0x0043 } }, {} },
        { "LastRegister", "SetRegisterValue(999, 7) return GetRegisterValue(999)", "7", { { 1000, 7 } }, {} },
        { "PastLastRegisterReadsZero", "return GetRegisterValue(1000)", "0", {}, {} },
        { "NegativeIndexReadsZero", "return GetRegisterValue(-1)", "0", {}, {} },
        { "HugeIndexReadsZero", "return GetRegisterValue(1 << 40)", "0", {}, {} },
        { "NamesInLowerCase", "setregistervalue(3, 12) return getregistervalue(3)", "12", { { 4, 12 } }, {} },
        { "NamesInUpperCase", "SETBITVALUE(1, true) return GETBITVALUE(1)", "True", {}, {} },
        { "BitFromNumbers",
            "SetBitValue(2, 0) SetBitValue(3, 7) return tostring(GetBitValue(2)) .. tostring(GetBitValue(3))",
            "falsetrue", {}, {} },
        { "BitFromText", "SetBitValue(4, 'TRUE') return GetBitValue(4)", "True", {}, {} },
        { "NumbersConvertToIntegers", "SetRegisterValue(0, '12') SetRegisterValue(1, 2.5) SetRegisterValue(2, 3.5)",
            "Empty", { { 1, 12 }, { 2, 2 }, { 3, 4 } }, {} },
        { "LogAppendsBracketedText", "Log('abc')", "Empty", {}, { "[ abc ]" } },
        { "LogOfNumberFails", "Log(5)", "Empty", {}, { "Error in script for function: Log" } },
        { "FailureNamesTheSpelling", "LOG(nil)", "Empty", {}, { "Error in script for function: LOG" } },
        { "FailedCallYieldsNothingAndScriptGoesOn", "local v = GetRegisterValue('x') SetRegisterValue(1, 3) return v",
            "Empty", { { 2, 3 } }, { "Error in script for function: GetRegisterValue" } },
        { "MissingValueFails", "SetRegisterValue(0)", "Empty", { { 1, 0 } },
            { "Error in script for function: SetRegisterValue" } },
        { "BooleanIsNoInteger", "SetRegisterValue(0, true)", "Empty", { { 1, 0 } },
            { "Error in script for function: SetRegisterValue" } },
        { "ScriptSpeedNegativeCountsAsZero", "ScriptSpeed = -5 return ScriptSpeed", "0", {}, {} },
        { "ScriptSpeedNeedsANumber", "ScriptSpeed = 'fast' return scriptspeed", "0", {},
            { "Error in script for function: ScriptSpeed" } },
        { "TerminatedFollowsRunning", "return Terminated", "False", {}, {} },
        { "TerminatedIsReadOnly", "Terminated = true return terminated", "False", {},
            { "Error in script for function: Terminated" } },
        { "HostFunctionsAreReadOnly", "getbitvalue = 1 return type(GetBitValue)", "function", {},
            { "Error in script for function: getbitvalue" } },
        { "OwnGlobalsStayOrdinary", "counter = 5 Counter = 6 return counter", "5", {}, {} },
    }),
    [](const auto& info) { return info.param.Name; });

TEST_F(ScriptHostTest, OutOfRangeNumbersReadZeroAndWriteNothing)
{
    // Index 1000 is one past the last register and 500 one past the last bit. The booleans go
    // through tostring because Lua's .. does not join them, while the number 0 joins as it is.
    const TScriptOutcome outcome = Test(
        Main("SetRegisterValue(1000, 5) SetRegisterValue(-1, 5) SetRegisterDValue(1000, 5) SetBitValue(500, true)\n"
             "  SetBitValue(-1, true)\n"
             "  return tostring(GetBitValue(500)) .. tostring(GetBitValue(-1)) .. GetRegisterDValue(1000)"));
    EXPECT_EQ(outcome.ResultText, "falsefalse0");
    // The loop below stops at NumRegisters, so the row after the last register needs its own
    // check.
    EXPECT_EQ(Memory.RegisterCell(1001, ValueCol), "") << "the spare row is never written";
    for (int32_t regNo = 1; regNo <= Memory.NumRegisters(); ++regNo)
        ASSERT_EQ(Memory.GetRegisterValue(regNo), 0) << regNo;
    for (int32_t bitNo = 1; bitNo <= Memory.NumBits(); ++bitNo)
        ASSERT_FALSE(Memory.GetBitValue(bitNo)) << bitNo;
    // An index out of range is not a script error, unlike an argument of the wrong type, and so
    // logs nothing.
    EXPECT_TRUE(Lines().empty());
}

// The input functions reach what function 4 and function 2 read, in each mode.
TEST_F(ScriptHostTest, InputFunctionsFollowTheInputTablesModes)
{
    // Index 1 is register 2 and index 2 is bit 3 in the checks below. The script reads back what
    // it has just written, so the result shows whether the write reached the table the read uses.
    const std::string body = "SetInputRegisterValue(1, 77) SetInputBitValue(2, true)\n"
                             "  return GetInputRegisterValue(1) .. ',' .. tostring(GetInputBitValue(2))";
    EXPECT_EQ(Test(Main(body)).ResultText, "0,true") << "zeros; the discrete inputs are the coils";
    EXPECT_EQ(Memory.GetRegisterValue(2), 0);
    EXPECT_TRUE(Memory.GetBitValue(3));

    // Input registers are now the holding registers, so the same script reads its 77 back and the
    // value lands in Memory.
    Tables.SetInputRegisters(TInputRegisterMode::Holding);
    EXPECT_EQ(Test(Main(body)).ResultText, "77,true");
    EXPECT_EQ(Memory.GetRegisterValue(2), 77);

    // Clears what the two runs above left in Memory; otherwise the checks at the end could not
    // show that the third run kept away from it.
    Memory.FillRegisters(true, 0);
    Memory.FillBits(true, 0);
    Tables.SetInputRegisters(TInputRegisterMode::Own);
    Tables.SetDiscreteInputs(TDiscreteInputMode::Own);
    // The separate tables get four entries each, so the valid indices are 0 to 3.
    Inputs.SetNumRegisters(4);
    Inputs.SetNumBits(4);
    Inputs.FillRegisters(true, 0);
    Inputs.FillBits(true, 0);
    // GetInputRegisterValue(4) asks for a fifth register where only four exist and gets the zero
    // of any index past the end.
    EXPECT_EQ(Test(Main(body + " .. ',' .. GetInputRegisterValue(4)")).ResultText, "77,true,0");
    EXPECT_EQ(Inputs.GetRegisterValue(2), 77);
    EXPECT_TRUE(Inputs.GetBitValue(3));
    EXPECT_EQ(Memory.GetRegisterValue(2), 0) << "the holding registers are apart";
    EXPECT_FALSE(Memory.GetBitValue(3)) << "the coils are apart";
}

TEST_F(ScriptHostTest, BadStoredTextIsLoggedAndTheScriptGoesOn)
{
    // Cells hold text, so they can contain something that is no number or no bit value; the error
    // then comes when the script reads the cell.
    Memory.SetRegisterCell(1, ValueCol, "abc");
    Memory.SetBitCell(1, BitBinaryCol, "maybe");
    // A failed call yields nothing, which leaves the locals nil. The write to index 9 comes after
    // both failures and shows that the script got past them.
    const TScriptOutcome outcome = Test(Main("local r = GetRegisterValue(0)\n  local b = GetBitValue(0)\n  "
                                             "SetRegisterValue(9, 1)\n  return r == nil and b == nil"));
    EXPECT_EQ(outcome.ResultText, "True");
    EXPECT_EQ(Memory.GetRegisterValue(10), 1);
    EXPECT_EQ(Lines(),
        (std::vector<std::string> {
            "Error in script for function: GetRegisterValue", "Error in script for function: GetBitValue" }));
}

TEST_F(ScriptHostTest, ScriptSpeedIsOneWhenARunStartsAndATestRunKeepsIt)
{
    // Zero before the first run, so the 1 seen further down can only come from a run being
    // started.
    EXPECT_EQ(Host.ScriptSpeed(), 0);
    Test("function main()\n  ScriptSpeed = 0\nend\n");
    // A test run starts with the speed the last run left. Had it been reset to 1, this script,
    // which assigns nothing, would return 1.
    EXPECT_EQ(Test("function main()\n  return ScriptSpeed\nend\n").ResultText, "0");
    Run("function main()\n  Log(tostring(ScriptSpeed))\nend\n");
    // RunScript does reset the speed, so the 0 from the test runs is gone before the first line of
    // main.
    EXPECT_EQ(Lines(), std::vector<std::string> { "[ 1 ]" });
    EXPECT_EQ(Host.ScriptSpeed(), 1);
}

// An assignment above the limit is no error: 1000000 becomes 60000, and both the script and the
// host read the cut value.
TEST_F(ScriptHostTest, HugeScriptSpeedIsCut)
{
    // On one line: the pause before the next line would be the one assigned.
    const TScriptOutcome outcome = Test("function main() ScriptSpeed = 1e6 return ScriptSpeed end\n-- one line\n");
    EXPECT_EQ(outcome.ResultText, "60000");
    EXPECT_EQ(Host.ScriptSpeed(), TScriptHost::MaxScriptSpeed);
}

// --- Runs, results and errors ---------------------------------------------------------

struct TLinesCase {
    const char* Text;
    bool MoreThanOne;
};

void PrintTo(const TLinesCase& Case, std::ostream* Out)
{
    *Out << ::testing::PrintToString(Case.Text);
}

class MoreThanOneLineTest : public ::testing::TestWithParam<TLinesCase> { };

// Needs no host or fixture, since the function looks only at the text.
TEST_P(MoreThanOneLineTest, CountsLinesLikeAnEditor)
{
    EXPECT_EQ(MoreThanOneLine(GetParam().Text), GetParam().MoreThanOne) << GetParam().Text;
}

// A line break that ends the text does not open another line, so one line with or without it
// counts as one. CR LF is a single break, a lone CR or LF is one too, and blank lines count: two
// bare line feeds make two lines.
INSTANTIATE_TEST_SUITE_P(Cases, MoreThanOneLineTest,
    ::testing::Values(TLinesCase { "", false }, TLinesCase { "function main() end", false },
        TLinesCase { "function main() end\n", false }, TLinesCase { "function main() end\r\n", false },
        TLinesCase { "a\nb", true }, TLinesCase { "a\rb", true }, TLinesCase { "\n\n", true },
        TLinesCase { "a\r\n\r\n", true }));

TEST_F(ScriptHostTest, OneLineRunsNothing)
{
    Run("function main() Log('x') end\n");
    EXPECT_TRUE(Lines().empty());
    // A run that had started would have set the speed to 1.
    EXPECT_EQ(Host.ScriptSpeed(), 0) << "nothing was started";
}

struct TResultCase {
    // Put after "return " in the script, so an empty string makes a bare return without a value.
    const char* Returned;
    const char* Text;
};

void PrintTo(const TResultCase& Case, std::ostream* Out)
{
    *Out << Case.Returned;
}

class ScriptResultTest : public ScriptHostTest, public ::testing::WithParamInterface<TResultCase> { };

TEST_P(ScriptResultTest, ShowsTheResultAsTheStatusLineDoes)
{
    const TScriptOutcome outcome = Test(Main(std::string("return ") + GetParam().Returned));
    EXPECT_EQ(outcome.Code, TScriptError::None) << outcome.Message;
    EXPECT_EQ(outcome.ResultText, GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptResultTest,
    ::testing::Values(TResultCase { "true", "True" }, TResultCase { "false", "False" }, TResultCase { "42", "42" },
        TResultCase { "-7", "-7" }, TResultCase { "1.5", "1.5" }, TResultCase { "2.0", "2" },
        TResultCase { "1/0", "inf" }, TResultCase { "'abc'", "abc" }, TResultCase { "nil", "Empty" },
        TResultCase { "", "Empty" }, TResultCase { "{}", "Object: table" }, TResultCase { "print", "Object: function" },
        TResultCase { "coroutine.create(print)", "Object: thread" },
        TResultCase { "EZeroDivide.Create('x')", "Object: EZeroDivide" }));

TEST_F(ScriptHostTest, DefaultScriptReturnsTrueAtOnceWhenStopped)
{
    // Set before the run, so Terminated is already true when the script first asks for it.
    EmulatorRunning = false;
    EXPECT_TRUE(MoreThanOneLine(DefaultScript()));
    EXPECT_EQ(Host.CompileScript(DefaultScript()).Code, TScriptError::None);
    const TScriptOutcome outcome = Test(DefaultScript());
    EXPECT_EQ(outcome.Code, TScriptError::None) << outcome.Message;
    EXPECT_EQ(outcome.ResultText, "True");
}

TEST_F(ScriptHostTest, DefaultScriptCountsAndCopiesTheBitUntilTerminated)
{
    // Set before the start, so that the script's passes find the bit on.
    Memory.SetBitValue(1, true); // bit 0: the pump is asked to run
    Host.RunScript(DefaultScript());
    EXPECT_TRUE(Host.RunActive()) << "the run goes on while the caller does not wait";
    // Three counts show that the loop repeats and does not just run through once.
    ASSERT_TRUE(WaitUntil([&] { return Memory.GetRegisterValue(1) >= 3; }));
    EXPECT_TRUE(Memory.GetBitValue(2)) << "bit 0 copied into bit 1";
    // This is how the script is asked to stop; EndRun is not used, so the default script has to
    // notice Terminated by itself.
    EmulatorRunning = false;
    AwaitEnd();
    // The streamed front() is evaluated only when the check fails, so it is not reached with an
    // empty list.
    EXPECT_TRUE(Lines().empty()) << Lines().front();
}

TEST_F(ScriptHostTest, CompileCheckRunsNothing)
{
    // Log is called both outside and inside main, so executing the chunk or calling main would
    // each leave a line.
    const TScriptOutcome outcome = Host.CompileScript("Log('top level')\nfunction main()\n  Log('main')\nend\n");
    EXPECT_EQ(outcome.Code, TScriptError::None);
    EXPECT_TRUE(Lines().empty());
}

struct TCompileCase {
    const char* Name;
    std::string Text;
    // Offset of the offending token from the start of the text, counted from 0; -1 when there is
    // no place to point at.
    int32_t Position;
    const char* MessagePart;
};

void PrintTo(const TCompileCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ScriptCompileErrorTest : public ScriptHostTest, public ::testing::WithParamInterface<TCompileCase> { };

// Passes the same text through the compile check, a logged run and a test run, which have to agree
// on the error.
TEST_P(ScriptCompileErrorTest, ReportsCodeMessageAndTokenPosition)
{
    const TCompileCase& c = GetParam();
    const TScriptOutcome outcome = Host.CompileScript(c.Text);
    EXPECT_EQ(outcome.Code, TScriptError::Compile);
    EXPECT_EQ(outcome.Position, c.Position);
    EXPECT_NE(outcome.Message.find(c.MessagePart), std::string::npos) << outcome.Message;
    // The message becomes one log line, so it must not contain a line break.
    EXPECT_EQ(outcome.Message.find('\n'), std::string::npos);

    Run(c.Text);
    // 1 is the code for compile errors; log lines put the code before the message.
    EXPECT_EQ(Lines(), std::vector<std::string> { "1: " + outcome.Message });
    EXPECT_EQ(Test(c.Text).Position, c.Position);
}

// Positions can be checked by counting. In SecondLine the first line takes 16 characters with its
// line feed and the second "=" stands 6 into the next, so 22; with CR LF it is 23. A missing end
// is reported at the length of the text, 16 + 11 = 27. The binary text is given its length because
// a zero byte inside would otherwise cut it short, and the added line feeds give it more than one
// line.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptCompileErrorTest,
    ::testing::ValuesIn(std::vector<TCompileCase> {
        { "SecondLine", "function main()\n  x = = 1\nend\n", 22, "script:2: unexpected symbol near '='" },
        { "CrLfLines", "function main()\r\n  x = = 1\r\nend\r\n", 23, "script:2:" },
        { "TokenOnce", "function main()\n  x = 1 + * 2\nend\n", 26, "near '*'" },
        { "TokenStartsTheLine", "function main()\n  x = 1 +\nend\n", 26, "near 'end'" },
        { "MissingEndAtEndOfText", "function main()\n  return 1\n", 27, "'end' expected" },
        { "BinaryChunk", std::string("\x1bLuaT\0\x19\x93\r\n\x1a\n", 12) + "\n\n", -1, "binary chunk" },
    }),
    [](const auto& info) { return info.param.Name; });

TEST_F(ScriptHostTest, MissingMainFailsEveryRunAndMainMatchesAnyCase)
{
    // A local function is not visible as a global, so the host does not find it even though its
    // name is right.
    const std::string noMain = "local function main()\n  Log('hidden')\nend\n";
    Run(noMain);
    // The second run must fail just like the first: a failed lookup leaves nothing behind that
    // changes the next one.
    Run(noMain);
    EXPECT_EQ(Lines(), std::vector<std::string>(2, "2: Function main not found"));
    Run("function MAIN()\n  Log('found')\nend\n");
    EXPECT_EQ(Lines().back(), "[ found ]");
}

struct TFailedRunCase {
    const char* Name;
    const char* Body;
    TScriptError Code;
    // Only a part of the line, because the full text may also hold a traceable position or wording
    // from Lua.
    const char* LogLinePart;
    int32_t ErrorLine; // line of main's text the error is reported at; 0: unknown
};

void PrintTo(const TFailedRunCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ScriptFailedRunTest : public ScriptHostTest, public ::testing::WithParamInterface<TFailedRunCase> { };

// Each text runs twice, first for its log line and then for its outcome, which also shows that a
// failure does not block the next run.
TEST_P(ScriptFailedRunTest, EndsTheRunWithOneLoggedLine)
{
    const TFailedRunCase& c = GetParam();
    const std::string text = Main(c.Body);
    Run(text);
    ASSERT_EQ(Lines().size(), 1u);
    const std::string line = Lines().front();
    // rfind with start position 0 can match only at the beginning, so this checks that the line
    // opens with the code.
    EXPECT_EQ(line.rfind(std::to_string(static_cast<int>(c.Code)) + ": ", 0), 0u) << line;
    EXPECT_NE(line.find(c.LogLinePart), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);

    // The host is free again, and the window's run places the caret on the line.
    const TScriptOutcome outcome = Test(text);
    EXPECT_EQ(outcome.Code, c.Code);
    size_t lineStart = 0;
    for (int32_t n = 1; n < c.ErrorLine; ++n)
        lineStart = text.find('\n', lineStart) + 1;
    EXPECT_EQ(outcome.Position, c.ErrorLine > 0 ? static_cast<int32_t>(lineStart) : -1);
}

// In DeepRecursion string.byte turns 200 characters into 200 arguments, which makes the frames
// wide, and the + 1 keeps the call from being a tail call, which would loop without using up the
// stack. Running out of memory is reported without a line, hence 0. An error text of two lines is
// joined by a space.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptFailedRunTest,
    ::testing::ValuesIn(std::vector<TFailedRunCase> {
        { "RuntimeError", "local t = nil\n  return t.x", TScriptError::Runtime,
            "script:4: attempt to index a nil value (local 't')", 4 },
        { "MessageOnOneLine", "error('first\\nsecond')", TScriptError::Runtime, "script:3: first second", 3 },
        { "ZeroDivideObject", "error(EZeroDivide.Create('division by zero in the pump'))", TScriptError::Runtime,
            "3: division by zero in the pump", 3 },
        { "ZeroDivideInAnyCase", "error(ezerodivide.create(42))", TScriptError::Runtime, "3: 42", 3 },
        { "UnknownIdentifier", "NoSuchFunction(1)", TScriptError::Runtime, "global 'NoSuchFunction'", 3 },
        // Wide frames reach Lua's stack limit after a few thousand calls.
        { "DeepRecursion",
            "local function f(...) return f(...) + 1 end\n  return f(string.byte(string.rep('x', 200), 1, -1))",
            TScriptError::Runtime, "stack overflow", 3 },
        { "DeepRecursionThroughC", "local function f() return ('x'):gsub('.', f) end\n  return f()",
            TScriptError::Runtime, "C stack overflow", 3 },
        { "RunawayTable", "local t = {}\n  while true do t[#t + 1] = string.rep('x', 1 << 20) .. #t end",
            TScriptError::OutOfMemory, "64 MiB", 0 },
        { "HugeString", "return string.rep('x', 1 << 30)", TScriptError::OutOfMemory, "64 MiB", 0 },
        { "GcMetamethodRefused", "setmetatable({}, {__gc = function() while true do end end})", TScriptError::Runtime,
            "__gc", 3 },
        // Backtracking that would take hours inside C, where no hook fires.
        { "PathologicalFind", "return ('a'):rep(1e5):find('.-.-.-.-.-b')", TScriptError::Runtime,
            "pattern match takes too many steps", 3 },
        { "PathologicalMatch", "return string.match(('a'):rep(1e5), '(.-)(.-)(.-)(.-)b')", TScriptError::Runtime,
            "pattern match takes too many steps", 3 },
        { "PathologicalGmatch", "for m in ('a'):rep(1e5):gmatch('.-.-.-b') do end", TScriptError::Runtime,
            "pattern match takes too many steps", 3 },
        { "PathologicalGsub", "return (('a'):rep(1e5):gsub('.-.-.-b', ''))", TScriptError::Runtime,
            "pattern match takes too many steps", 3 },
    }),
    [](const auto& info) { return info.param.Name; });

TEST_F(ScriptHostTest, ZeroDivideObjectCarriesItsMessage)
{
    // The first z comes from the Message field and the second from tostring, so both ways of
    // reading the object are covered.
    EXPECT_EQ(
        Test(Main("local ok, e = pcall(error, EZeroDivide.Create('z'))\n  return e.Message .. tostring(e)")).ResultText,
        "zz");
}

// --- Run control ----------------------------------------------------------------------

TEST_F(ScriptHostTest, RunWhileARunIsActiveIsRefused)
{
    Host.RunScript(Main("SetRegisterValue(0, 1)\n  while not Terminated do end\n  Log('outer')"));
    // Waits until the script is really inside main, so the two starts below meet a run in
    // progress.
    ASSERT_TRUE(WaitUntil([&] { return Memory.GetRegisterValue(1) == 1; }));
    Host.RunScript(Main("Log('inner')"));
    TScriptError testRun = TScriptError::None;
    // A refused test run tells its caller through the callback, so unlike the refused RunScript it
    // must leave no log line.
    Host.StartTestRun(Main("Log('test run')"), [&](const TScriptOutcome& outcome) { testRun = outcome.Code; });
    EXPECT_TRUE(WaitUntil([&] { return testRun == TScriptError::Busy; }));
    EXPECT_TRUE(Host.RunActive());
    EmulatorRunning = false;
    AwaitEnd();
    // The refusal stands first because the outer script logs only after its loop has ended, which
    // also shows that it was not disturbed.
    EXPECT_EQ(Lines(), (std::vector<std::string> { "6: Script is already running", "[ outer ]" }));
    Run(Main("Log('again')"));
    EXPECT_EQ(Lines().back(), "[ again ]");
}

struct TStubbornCase {
    const char* Name;
    const char* Body; // sets register 1 once it runs, then ignores Terminated
};

void PrintTo(const TStubbornCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ScriptEndTest : public ScriptHostTest, public ::testing::WithParamInterface<TStubbornCase> { };

TEST_P(ScriptEndTest, EndsAScriptThatIgnoresTerminated)
{
    // Terminated is true from the beginning, so only EndRun can stop these scripts.
    EmulatorRunning = false;
    // Index 1 is register 2, the sign that the script is running. Register 1 is kept free for the
    // check at the end.
    Host.RunScript(Main(std::string("SetRegisterValue(1, 1)\n  ") + GetParam().Body));
    ASSERT_TRUE(WaitUntil([&] { return Memory.GetRegisterValue(2) == 1; }));
    Host.EndRun();
    AwaitEnd();
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared, because a script that logs the errors it catches may have
    // added others before it.
    EXPECT_EQ(lines.back(), "5: The script was ended");
    // Index 0 is written only by the case whose pcall catches the end. A 99 here would mean that
    // the script swallowed it and carried on.
    EXPECT_EQ(Memory.GetRegisterValue(1), 0) << "the script went on after the end";
}

// Most of these catch errors in a loop, so an end raised once as an ordinary error would be caught
// and forgotten. They cover pcall, xpcall with a handler, coroutines and pattern matching inside
// C.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptEndTest,
    ::testing::ValuesIn(std::vector<TStubbornCase> {
        { "EndlessLoop", "while true do end" },
        // All on one line, so no line event follows the caught error.
        { "NothingAfterACaughtEnd", "pcall(function() while true do end end) SetRegisterValue(0, 99)" },
        { "LoopInsidePcall", "while true do pcall(function() while true do end end) end" },
        { "XpcallWithHandler", "while true do xpcall(function() while true do end end, function(m) return m end) end" },
        { "LoopInCoroutine",
            "local co = coroutine.wrap(function() while true do end end)\n  while true do pcall(co) end" },
        { "ErrorsCaughtAndLogged",
            "while true do local ok, e = pcall(function() while true do end end) Log(tostring(e)) end" },
        { "PatternCallsCaught", "while true do pcall(string.find, ('a'):rep(1e5), '.-.-.-.-.-b') end" },
    }),
    [](const auto& info) { return info.param.Name; });

TEST_F(ScriptHostTest, StopLeavesAScriptThatIgnoresTerminatedRunning)
{
    Host.RunScript(Main("local n = 0\n  while true do\n    n = n + 1\n    SetRegisterValue(0, n)\n  end"));
    ASSERT_TRUE(WaitUntil([&] { return Memory.GetRegisterValue(1) > 0; }));
    EmulatorRunning = false;
    // Read after the flag is cleared, so that the further counts waited for below all happen after
    // the stop.
    const uint16_t countAtStop = Memory.GetRegisterValue(1);
    EXPECT_TRUE(WaitUntil([&] { return Memory.GetRegisterValue(1) > countAtStop + 100; }))
        << "the script kept counting after Stop";
    EXPECT_TRUE(Host.RunActive());
    // Since clearing the flag did not end the script, this is what lets the test finish.
    Host.EndRun();
    AwaitEnd();
}

// Closing gives the script AbortGrace to see Terminated, then ends it, even in a long pause.
TEST_F(ScriptHostTest, ClosingEndsTheRunAfterItsGraceEvenInALongPause)
{
    EmulatorRunning = false;
    // The register is written before the speed is raised, so the test sees it at once. The pause
    // of 60000 ms then starts with the next line, and the script sits in it when AbortRun is
    // called.
    Host.RunScript("function main()\n  SetRegisterValue(0, 1)\n  ScriptSpeed = 60000\n  while true do end\nend\n");
    ASSERT_TRUE(WaitUntil([&] { return Memory.GetRegisterValue(1) == 1; }));
    const auto start = std::chrono::steady_clock::now();
    std::thread closing([&] { Host.AbortRun(); });
    // This thread processes no queued work while it joins, so AbortRun has to return without help
    // from the main thread.
    closing.join();
    AwaitEnd();
    const auto took = std::chrono::steady_clock::now() - start;
    // The clock starts before AbortRun is called, so the time measured includes the whole grace.
    EXPECT_GE(took, TScriptHost::AbortGrace);
    // Far above the grace to allow for a slow machine, yet far below the 60 s pause.
    EXPECT_LT(took, 10s) << "the pause was waited out";
    EXPECT_EQ(Lines().back(), "5: The program is closing: the script was ended");
}

TEST_F(ScriptHostTest, EndedTestRunReportsToItsCaller)
{
    auto outcome = std::make_shared<TScriptOutcome>();
    Host.StartTestRun("function main()\n  ScriptSpeed = 60000\n  while true do end\nend\n",
        [outcome](const TScriptOutcome& finished) { *outcome = finished; });
    // Seeing the new speed means that the assignment has run, so the script is in or just before
    // its long pause when it is ended.
    ASSERT_TRUE(WaitUntil([&] { return Host.ScriptSpeed() == 60000; }));
    Host.EndRun();
    AwaitEnd();
    // ScriptErrorText puts the code before the message, in the same form as the log lines of
    // ordinary runs.
    EXPECT_EQ(ScriptErrorText(*outcome), "5: The script was ended");
    EXPECT_TRUE(Lines().empty()) << "a test run's outcome does not go to the log";
}

TEST_F(ScriptHostTest, DestroyingTheHostEndsItsRunAndDropsItsLines)
{
    // A host of its own, so the test can destroy it in the middle of a run; it shares the tables,
    // log and main thread with the fixture.
    auto host = std::make_unique<TScriptHost>(Tables, EventLog, MainThread, [] { return true; });
    host->RunScript(Main("SetRegisterValue(0, 1)\n  while true do Log('tick') end"));
    // The main thread runs no queued work meanwhile, so the script's first Log waits for it.
    const auto deadline = std::chrono::steady_clock::now() + RunDeadline;
    // Sleeps instead of calling WaitUntil, which would process the queue and let the first "tick"
    // into the log.
    while (Memory.GetRegisterValue(1) != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // The destructor has to end the run although the script may be waiting for this very thread to
    // take its log line.
    host.reset();
    // Work queued by the destroyed host may still be here; running it must neither touch that host
    // nor add its line.
    MainThread.ProcessPending();
    EXPECT_TRUE(Lines().empty());
}

// --- The safe library -----------------------------------------------------------------

class ScriptLibraryTest : public ScriptHostTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(ScriptLibraryTest, HoldsOnlyWhatCannotReachTheMachine)
{
    // Each parameter is a Lua expression that has to be true, so one test body serves both lists.
    const TScriptOutcome outcome = Test(Main(std::string("return ") + GetParam()));
    EXPECT_EQ(outcome.Code, TScriptError::None) << outcome.Message;
    EXPECT_EQ(outcome.ResultText, "True") << GetParam();
}

// Besides missing names, this covers the side ways in: a method call on a string, a binary chunk
// given to load, a __gc metamethod, and the metatable of _G, which shows as false and cannot be
// replaced. select(2, ...) picks the message load returns after nil.
INSTANTIATE_TEST_SUITE_P(Absent, ScriptLibraryTest,
    ::testing::Values("io == nil", "debug == nil", "require == nil", "package == nil", "dofile == nil",
        "loadfile == nil", "string.dump == nil", "('').dump == nil", "os.execute == nil", "os.remove == nil",
        "os.rename == nil", "os.exit == nil", "os.getenv == nil", "os.tmpname == nil", "os.setlocale == nil",
        "select(2, load('\\27LuaT\\0', 'x', 'b')):find('binary chunk') ~= nil",
        "not pcall(setmetatable, {}, {__gc = print})", "getmetatable(_G) == false",
        "not pcall(setmetatable, _G, nil)"));

// The limits must not take ordinary use with them: code loaded from text still sees the host's
// identifiers, with ScriptSpeed at the 0 set by Main, and setmetatable works without __gc.
// Repeating an empty string 2^62 times returns at once, while a table.move over 2^40 elements is
// refused.
INSTANTIATE_TEST_SUITE_P(Present, ScriptLibraryTest,
    ::testing::Values("type(os.time()) == 'number' and type(os.clock()) == 'number' and type(os.date()) == 'string'",
        "load('return 6 * 7')() == 42", "load('return ScriptSpeed')() == 0",
        "string.format('%d', 5) == '5' and table.concat({1, 2}, ',') == '1,2' and math.floor(2.5) == 2",
        "utf8.char(228) == '\\u{E4}' and coroutine.wrap(function() return true end)()",
        "string.rep('', 1 << 62) == '' and string.rep('ab', 2, ',') == 'ab,ab'",
        "not pcall(table.move, {}, 1, 1 << 40, 2) and table.move({1, 2}, 1, 2, 2)[3] == 2",
        "getmetatable(setmetatable({}, {__index = print})).__index == print"));

} // namespace
