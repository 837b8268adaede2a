// The serial port on real pseudo-terminals: settings as the device sees them, opening,
// closing, and the port list.
#include "modbus/ModbusTestSupport.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"

#include "common/serial/SerialPort.h"
#include "common/serial/SerialPortList.h"
#include "common/serial/SerialPortModes.h"
#include "common/serial/SerialPortRate.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace PtyPeers;

namespace {

// The control bits the settings decide.
constexpr tcflag_t LineFlags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
// A pseudo-terminal forces 8 data bits and no parity whatever it is given.
constexpr tcflag_t PtyKeeps = LineFlags & ~(CSIZE | PARENB);

// Checks what holds for every case, whatever the settings: no line editing, echo, signals or
// translation of bytes. IXON and IXOFF are left to the caller because they differ from case to
// case.
void ExpectRawBinaryLine(const termios& Modes)
{
    EXPECT_EQ(Modes.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(Modes.c_oflag & OPOST, 0u);
    EXPECT_EQ(Modes.c_iflag & (INPCK | PARMRK | IGNPAR | ISTRIP | IGNBRK | BRKINT | INLCR | IGNCR | ICRNL), 0u);
    // CREAD turns the receiver on, and CLOCAL makes the line ignore the modem status lines, so a
    // device without a carrier signal still works.
    EXPECT_EQ(Modes.c_cflag & (CREAD | CLOCAL), tcflag_t { CREAD | CLOCAL });
    // With VMIN and VTIME both 0 a read on the descriptor returns at once, even with no input; any
    // waiting has to happen outside that call.
    EXPECT_EQ(Modes.c_cc[VMIN], 0);
    EXPECT_EQ(Modes.c_cc[VTIME], 0);
    // 17 and 19 are the XON and XOFF characters, 0x11 and 0x13.
    EXPECT_EQ(Modes.c_cc[VSTART], 17);
    EXPECT_EQ(Modes.c_cc[VSTOP], 19);
}

termios ModesOf(int Fd)
{
    termios modes {};
    // ASSERT_EQ cannot be used in a function that returns a value, so after a failure the test
    // goes on with zeroed modes.
    EXPECT_EQ(tcgetattr(Fd, &modes), 0);
    return modes;
}

} // namespace

// One row of the table below: Set changes default settings, and the other fields say what the line
// must then look like.
struct TModesCase {
    const char* Name;
    std::function<void(TComSettings&)> Set;
    tcflag_t Control; ///< expected bits of LineFlags
    tcflag_t Input; ///< expected IXON and IXOFF
    int32_t Rate;
};

class SerialPortModesTest : public ::testing::TestWithParam<TModesCase> { };

// Checks each case twice: first the modes SetLineModes computes, where every bit of LineFlags can
// be compared, then those an opened port leaves on the pseudo-terminal, where only some of them
// survive.
TEST_P(SerialPortModesTest, SettingsReachTheDevice)
{
    TPty pty;
    TComSettings settings;
    settings.Port = pty.SlavePath;
    GetParam().Set(settings);

    // The device's current modes are only the starting point; SetLineModes changes this copy.
    termios modes = ModesOf(pty.SlaveFd);
    SetLineModes(modes, settings);
    EXPECT_EQ(modes.c_cflag & LineFlags, GetParam().Control);
    EXPECT_EQ(modes.c_iflag & (IXON | IXOFF), GetParam().Input);
    ExpectRawBinaryLine(modes);

    TSerialPort port;
    port.Settings() = settings;
    port.Open();
    const termios applied = ModesOf(pty.SlaveFd);
    // For SevenEvenTwo the mask leaves just CSTOPB to compare, since CS7 and PARENB do not survive
    // on a pseudo-terminal.
    EXPECT_EQ(applied.c_cflag & PtyKeeps, GetParam().Control & PtyKeeps);
    EXPECT_EQ(applied.c_iflag & (IXON | IXOFF), GetParam().Input);
    ExpectRawBinaryLine(applied);
    EXPECT_EQ(LineRate(pty.SlaveFd), GetParam().Rate);
}

// Two rows show where termios is coarser or finer than the settings: CRTSCTS covers both
// directions, so CTS for output alone already sets it, while XON/XOFF for input alone sets IXOFF
// without IXON.
INSTANTIATE_TEST_SUITE_P(Cases, SerialPortModesTest,
    ::testing::ValuesIn(std::vector<TModesCase> {
        { "Defaults", [](auto&) {}, CS8, 0, 9600 },
        { "SevenEvenTwo",
            [](auto& S) {
                S.DataBits = TDataBits::Db7;
                S.Parity = TParity::Even;
                S.StopBits = TStopBits::Sb2;
            },
            CS7 | PARENB | CSTOPB, 0, 9600 },
        { "FiveOddOneAndAHalf",
            [](auto& S) {
                S.DataBits = TDataBits::Db5;
                S.Parity = TParity::Odd;
                // termios has no flag for one and a half stop bits, so CSTOPB is expected here
                // just as for two.
                S.StopBits = TStopBits::Sb1_5;
            },
            CS5 | PARENB | PARODD | CSTOPB, 0, 9600 },
        { "SixMark",
            [](auto& S) {
                S.DataBits = TDataBits::Db6;
                // CMSPAR makes the parity bit constant, and PARODD then picks its value: set for
                // mark, clear for space.
                S.Parity = TParity::Mark;
            },
            CS6 | PARENB | PARODD | CMSPAR, 0, 9600 },
        { "Space", [](auto& S) { S.Parity = TParity::Space; }, CS8 | PARENB | CMSPAR, 0, 9600 },
        { "Hardware", [](auto& S) { S.SetFlowControl(TFlowControl::Hardware); }, CS8 | CRTSCTS, 0, 9600 },
        { "Software", [](auto& S) { S.SetFlowControl(TFlowControl::Software); }, CS8, IXON | IXOFF, 9600 },
        { "CtsOutputOnly", [](auto& S) { S.OutCtsFlow = true; }, CS8 | CRTSCTS, 0, 9600 },
        { "XoffOnInputOnly", [](auto& S) { S.XonXoffIn = true; }, CS8, IXOFF, 9600 },
        { "Rate115200", [](auto& S) { S.BaudRate = TBaudRate::Br115200; }, CS8, 0, 115200 },
        { "Rate14400WithoutClassicCode", [](auto& S) { S.BaudRate = TBaudRate::Br14400; }, CS8, 0, 14400 },
        { "Rate256000", [](auto& S) { S.BaudRate = TBaudRate::Br256000; }, CS8, 0, 256000 },
        { "Custom31250",
            [](auto& S) {
                S.BaudRate = TBaudRate::Custom;
                S.CustomBaudRate = 31250;
            },
            CS8, 0, 31250 },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SerialPort, CloseRestoresTheDeviceAndApplySettingsReachesAnOpenPort)
{
    TPty pty;
    const termios before = ModesOf(pty.SlaveFd);
    const auto rateBefore = LineRate(pty.SlaveFd);
    // A new pseudo-terminal starts in line mode, which an open port turns off. Without this
    // difference the comparison after Close would prove nothing.
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    TSerialPort port;
    port.Settings().Port = pty.SlavePath;
    port.Open();
    EXPECT_TRUE(port.Connected());

    port.Settings().BaudRate = TBaudRate::Br57600;
    port.Settings().SetFlowControl(TFlowControl::Software);
    port.ApplySettings();
    EXPECT_EQ(LineRate(pty.SlaveFd), 57600);
    EXPECT_EQ(ModesOf(pty.SlaveFd).c_iflag & (IXON | IXOFF), tcflag_t { IXON | IXOFF });

    port.Close();
    EXPECT_FALSE(port.Connected());
    // The test's own slave descriptor keeps the terminal alive after the port has closed, so its
    // modes can still be read.
    const termios after = ModesOf(pty.SlaveFd);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(LineRate(pty.SlaveFd), rateBefore);
}

TEST(SerialPort, RatesOutsideWhatDriversTakeFailBeforeReachingTheDevice)
{
    TPty pty;
    const termios before = ModesOf(pty.SlaveFd);
    // Zero, a negative number, values just below 50 and just above 12'000'000, and the largest int
    // must all be refused.
    for (const int32_t rate : { 0, -1, 49, 12'000'001, INT_MAX }) {
        TSerialPort port;
        port.Settings().Port = pty.SlavePath;
        port.Settings().BaudRate = TBaudRate::Custom;
        port.Settings().CustomBaudRate = rate;
        EXPECT_THROW(port.Open(), ESerialError) << rate;
        EXPECT_FALSE(port.Connected());
        // ICANON is among these flags, so a line left in raw mode by the failed Open would show
        // here.
        EXPECT_EQ(ModesOf(pty.SlaveFd).c_lflag, before.c_lflag) << rate;
    }
}

TEST(SerialPort, ReadWaitsForInputAndWriteReachesThePeer)
{
    TPty pty;
    TSerialPort port;
    port.Settings().Port = pty.SlavePath;
    port.Open();
    std::array<uint8_t, 8> buffer {};
    // Nothing has been sent yet: a read that runs out of time gives 0 and does not throw.
    EXPECT_EQ(port.Read(buffer, std::chrono::milliseconds(20)), 0u);
    // Null bytes and CR/LF pass unchanged both ways.
    pty.Write(Hex("00 0D 0A 11 13 FF"));
    size_t got = 0;
    // The six bytes may arrive in several pieces, so each read appends behind the last. A read
    // that gives 0 ends the test instead of looping forever. 11 and 13 are XON and XOFF, which
    // must come through as data while software flow control is off.
    while (got < 6) {
        const size_t n = port.Read(std::span(buffer).subspan(got), std::chrono::seconds(3));
        ASSERT_GT(n, 0u);
        got += n;
    }
    EXPECT_EQ(HexText(std::span(buffer).first(6)), "000D0A1113FF");
    port.Write(Hex("0A 00 0D"));
    EXPECT_EQ(HexText(pty.Read(3, std::chrono::seconds(3))), "0A000D");
}

TEST(SerialPortList, SystemDevicesWithADeviceLinkAndGivenPathsSorted)
{
    namespace fs = std::filesystem;
    const TTempFolder folder;
    // Stands in for the system's folder of terminal devices; an entry found here is listed as
    // /dev/ plus its name.
    const fs::path sys = folder.Path();
    fs::create_directories(sys / "ttyUSB0" / "device");
    fs::create_directories(sys / "ttyS10");
    fs::create_symlink(sys / "ttyUSB0" / "device", sys / "ttyS10" / "device");
    fs::create_directories(sys / "ttyS2");
    fs::create_symlink(sys / "ttyUSB0" / "device", sys / "ttyS2" / "device");
    fs::create_directories(sys / "tty1"); // a virtual terminal: no device
    fs::create_directories(sys / "ttyS3"); // a built-in slot without a UART
    // ttyS3 has a device link like the others, so only the 0 in its type file keeps it out. ttyS10
    // has no type file at all and is still listed.
    fs::create_symlink(sys / "ttyUSB0" / "device", sys / "ttyS3" / "device");
    std::ofstream(sys / "ttyS3" / "type") << "0\n";
    std::ofstream(sys / "ttyS2" / "type") << "4\n";
    TPty pty;

    // /dev/ttyS2 is both given and found but appears once, and the given path that does not exist
    // is dropped. Sorting is by plain text, which puts ttyS10 before ttyS2.
    EXPECT_EQ(ListSerialPorts({ pty.SlavePath, "/dev/ttyS2", (sys / "missing").string() }, sys),
        (std::vector<std::string> { pty.SlavePath, "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0" }));

    // Without a folder the real system is searched. Its ports differ between machines, so only the
    // given path and the order are checked.
    const auto system = ListSerialPorts({ pty.SlavePath });
    EXPECT_NE(std::find(system.begin(), system.end(), pty.SlavePath), system.end());
    EXPECT_TRUE(std::is_sorted(system.begin(), system.end()));
}
