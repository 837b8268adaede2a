// Answers sent wrong on the wire on purpose: the bytes each fault puts on the wire, how one
// draw shares out the percentages, and which answers count as faulted.
#include "modbus/ModbusTestSupport.h"
#include "modbus/server/ModBusServer.h"
#include "modbus/server/ResponseFaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Gives Fault the whole 0 to 100 range, so whatever number is drawn lands on it and each table row
// has one fixed outcome. The pause is set for every fault, which lets the test show that only
// InPieces uses it.
TResponseFaults Always(TWireFault Fault)
{
    TResponseFaults faults;
    faults.Percent(Fault) = 100;
    faults.PiecePauseMs = 30;
    return faults;
}

// Every write to the connection, "|" between them.
std::string Writes(const TFakeConnection& Connection)
{
    // No write at all gives "", the text the unanswered rows expect.
    std::string text;
    for (const auto& bytes : Connection.Written)
        text += (text.empty() ? "" : "|") + HexText(bytes);
    return text;
}

// Table rows are spaced for reading. Without the spaces "A | B" becomes "A|B", the form Writes
// builds, so the two can be compared as text.
std::string Spaceless(std::string Text)
{
    std::erase(Text, ' ');
    return Text;
}

struct TWireCase {
    const char* Name;
    TWireFault Fault;
    const char* Request;
    const char* Writes; ///< hex of each write, " | " between them; "" = nothing sent
    bool Faulted; ///< raised and counted as the fault
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TWireCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TWireCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class WireFaultTest : public ::testing::TestWithParam<TWireCase> { };

// Each row runs a fresh server with one fault set to 100 percent and hands it the request through
// a fake connection, which records the writes and waits instead of using a socket.
TEST_P(WireFaultTest, PutsTheAnswerOnTheWireAsTheFaultSays)
{
    const TWireCase& c = GetParam();
    TModBusServer server;
    // The limit matters to the WrongFunctionOfAnExcept row: it reads 2 registers from 0x0064 =
    // 100, runs past the end and expects exception 02, whose function byte 83 then goes out as C3.
    server.SetOptions({ .MaxRegister = 101, .UnitID = 1, .Faults = Always(c.Fault) });
    server.SetOnReadHoldingRegisters(
        [](TConnection&, int32_t RegNr, int32_t Count, TModRegisterData& Data, const TModBusRequestBuffer&) {
            // Each register holds its own number, counted from 1: wire address 0000 arrives as
            // RegNr 1, so a read of two answers 0001 0002.
            for (int32_t i = 0; i < Count; ++i)
                Data[i] = static_cast<uint16_t>(RegNr + i);
        });
    std::vector<TModBusFault> raised;
    server.SetOnFault([&](TConnection&, TModBusFault Fault, const TModBusRequestBuffer&) { raised.push_back(Fault); });
    // Port 0 leaves the choice to the system, so the test needs no particular port to be free.
    server.SetDefaultPort(0);
    server.SetActive(true);
    TFakeConnection connection;
    server.ServeRequest(Hex(c.Request), connection);

    // The separators make the split into writes part of the check: SentTwice must be two whole
    // writes, and InPieces must break after the first 6 bytes.
    EXPECT_EQ(Writes(connection), Spaceless(c.Writes));
    // Comparing the whole vector also catches an event raised twice, or one raised for a row that
    // expects none.
    EXPECT_EQ(raised, c.Faulted ? std::vector { WireFaultEvent(c.Fault) } : std::vector<TModBusFault> {});
    EXPECT_EQ(server.FaultCounts().Wire[static_cast<size_t>(c.Fault)], c.Faulted ? 1u : 0u);
    // Only the pieces pause, and for the pause set.
    EXPECT_EQ(connection.Waits,
        c.Fault == TWireFault::InPieces && c.Faulted ? std::vector { 30ms }
                                                     : std::vector<std::chrono::milliseconds> {});
}

using enum TWireFault;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, WireFaultTest, ::testing::ValuesIn(std::vector<TWireCase>{
    //  name                    fault             request (tid pid len unit fc data)   writes                                            faulted
    {"WrongTransaction",        WrongTransaction, "0012 0000 0006 01 03 0000 0002", "8012 0000 0007 01 03 04 0001 0002",                  true},
    {"WrongUnit",               WrongUnit,        "0012 0000 0006 01 03 0000 0002", "0012 0000 0007 02 03 04 0001 0002",                  true},
    {"WrongFunction",           WrongFunction,    "0012 0000 0006 01 03 0000 0002", "0012 0000 0007 01 43 04 0001 0002",                  true},
    {"WrongFunctionOfAnExcept", WrongFunction,    "0012 0000 0006 01 03 0064 0002", "0012 0000 0003 01 C3 02",                            true},
    {"JunkBefore",              JunkBefore,       "0012 0000 0006 01 03 0000 0002", "A55AA55A 0012 0000 0007 01 03 04 0001 0002",         true},
    {"CutShort",                CutShort,         "0012 0000 0006 01 03 0000 0002", "0012 0000 0007 01 03 04 0001 00",                    true},
    {"SentTwice",               SentTwice,        "0012 0000 0006 01 06 0005 ABCD", "0012 0000 0006 01 06 0005 ABCD | 0012 0000 0006 01 06 0005 ABCD", true},
    {"InPieces",                InPieces,         "0012 0000 0006 01 03 0000 0002", "0012 0000 0007 | 01 03 04 0001 0002",                true},
    {"AnotherUnitsExceptionToo",WrongTransaction, "0012 0000 0006 07 03 0000 0002", "8012 0000 0003 07 83 04",                            true},
    // Nothing answered, nothing faulted.
    {"FunctionZeroHasNoAnswer", SentTwice,        "0012 0000 0002 01 00",           "",                                                   false},
    {"AnErrorReportHasNone",    JunkBefore,       "0012 0000 0003 01 83 02",        "",                                                   false},
    // The gateway's fault: the server answers as a healthy device.
    {"BadCheckIsTheGateways",   BadCheck,         "0012 0000 0006 01 03 0000 0002", "0012 0000 0007 01 03 04 0001 0002",                  false},
}), [](const auto& Info) { return Info.param.Name; });
// clang-format on

TEST(WireFaultDraw, PercentagesLieEndToEndInTheirOrderAndStopAtTheirSum)
{
    TResponseFaults faults;
    faults.Percent(WrongUnit) = 10;
    faults.Percent(CutShort) = 20;
    faults.Percent(BadCheck) = 50; // never the server's
    faults.Percent(InPieces) = 5;
    // Each band includes its lower end and excludes its upper: WrongUnit has 0 to 10, CutShort 10
    // to 30, InPieces 30 to 35. BadCheck takes no room despite its 50, or InPieces would not start
    // at 30.
    const std::vector<std::pair<double, std::optional<TWireFault>>> draws { { 0, WrongUnit }, { 9.99, WrongUnit },
        { 10, CutShort }, { 29.99, CutShort }, { 30, InPieces }, { 34.99, InPieces }, { 35, std::nullopt },
        { 99.9, std::nullopt } };
    for (const auto& [draw, fault] : draws)
        EXPECT_EQ(WireFaultAt(faults, draw), fault) << draw;

    // Beyond 100 in sum the last ones are cut.
    faults.Percent(WrongTransaction) = 95;
    // WrongTransaction now fills 0 to 95, and WrongUnit's 95 to 105 is cut at 100. CutShort and
    // InPieces no longer get any draw.
    EXPECT_EQ(WireFaultAt(faults, 97), WrongUnit);
    EXPECT_EQ(WireFaultAt(faults, 99.99), WrongUnit);
}

TEST(WireFaultDraw, EachFaultComesAtItsRateOverManyAnswers)
{
    TResponseFaults faults;
    faults.Percent(WrongTransaction) = 10;
    faults.Percent(SentTwice) = 30;
    TConnectionFaults connection(4242);
    TModBusRequestBuffer request {};
    // Indexed by the enum's value, with one slot per fault.
    std::array<int, WireFaultCount> seen {};
    int clean = 0;
    constexpr int answers = 10000;
    for (int i = 0; i < answers; ++i) {
        const TFaultPlan plan = connection.Plan(faults, request);
        // An empty Wire means the answer goes out unfaulted, so each plan adds to exactly one
        // counter.
        if (plan.Wire)
            ++seen[static_cast<size_t>(*plan.Wire)];
        else
            ++clean;
    }
    // 1000, 3000 and 6000 expected, standard deviations 30, 46 and 49.
    EXPECT_NEAR(seen[static_cast<size_t>(WrongTransaction)], 1000, 150);
    // The tolerances are about five standard deviations: 5 * 30 = 150, 5 * 46 = 230 and 5 * 49 =
    // 245, rounded up to 250. Changing the percentages or the number of answers means working them
    // out again.
    EXPECT_NEAR(seen[static_cast<size_t>(SentTwice)], 3000, 230);
    EXPECT_NEAR(clean, 6000, 250);
}

} // namespace
