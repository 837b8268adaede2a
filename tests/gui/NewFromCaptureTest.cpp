// "New from capture…": the capture and the project name asked for, the project learnt,
// opened and its summary in the log.
#include "GuiTestSupport.h"

#include "common/net/PcapRecord.h"

#include "common/qt/LogView.h"

#include <QAction>
#include <QLabel>

#include <gmock/gmock.h>

#include <fstream>

namespace {

// One FC3 read of registers 0 and 1 (1234, 5678) from unit 1 on port 1502, not Modbus's own.
void WriteCapture(const std::string& FileName)
{
    TEndpoint master { .Address = { 10, 0, 0, 5 }, .Port = 40000 }, device { .Address = { 10, 0, 0, 9 }, .Port = 1502 };
    // Transaction 7, protocol 0, 6 bytes to follow, then unit 1, function 3, start address 0 and
    // count 2.
    const std::vector<uint8_t> request { 0, 7, 0, 0, 0, 6, 1, 3, 0, 0, 0, 2 };
    // The transaction number must match the request's. 7 bytes follow: unit, function, the byte
    // count 4 and two values, 0x04D2 = 1234 and 0x162E = 5678.
    const std::vector<uint8_t> answer { 0, 7, 0, 0, 0, 7, 1, 3, 4, 0x04, 0xD2, 0x16, 0x2E };
    const auto time = std::chrono::system_clock::now();
    std::vector<uint8_t> bytes;
    const auto header = PcapFileHeader();
    bytes.assign(header.begin(), header.end());
    // The numbers are the TCP sequence and acknowledgement. The request starts at 100 and is 12
    // bytes long, so the answer acknowledges 112 and itself starts at 900, as announced here.
    AppendPcapRecord(bytes, { time, master, device, true, 100, 900, TcpAck | TcpPsh, request });
    AppendPcapRecord(bytes, { time, device, master, false, 900, 112, TcpAck | TcpPsh, answer });
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // when the function returns.
    std::ofstream(FileName, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST_F(TMainFrmTest, NewFromCaptureOpensTheLearntProject)
{
    const std::string capture = Folder / "field.pcap";
    WriteCapture(capture);
    std::unique_ptr<QTimer> saveAnswer;
    auto openAnswer = OnNextModal([&](QWidget* modal) {
        // Armed before the capture is accepted, because the dialog for the name follows from that.
        // The timer is kept outside the handler so that it outlives it.
        saveAnswer = OnNextModal([&](QWidget* next) { AcceptFile(*next, Folder / "learnt"); });
        AcceptFile(*modal, capture);
    });
    Frm->findChild<QAction*>("NewFromCaptureMenu")->trigger();

    EXPECT_TRUE(std::filesystem::exists(Folder / "learnt-1.RSIM"));
    EXPECT_EQ(Frm->windowTitle(), "learnt-1 - 1 - Regsim");
    // Addresses 0 and 1 of the capture are registers 1 and 2 here.
    EXPECT_EQ(Memory().GetRegisterValue(1), 1234);
    EXPECT_EQ(Memory().GetRegisterValue(2), 5678);
    EXPECT_THAT(Frm->LogMemo()->toPlainText().toStdString(), ::testing::HasSubstr("Units: 1"));
}

TEST_F(TMainFrmTest, NewFromCaptureReportsAFileThatIsNoCapture)
{
    const std::string notes = Folder / "notes.txt";
    std::ofstream(notes) << "no capture\n";
    std::string report;
    // Three dialogs follow one another, and each handler arms the next answer before it accepts
    // its own dialog.
    std::unique_ptr<QTimer> saveAnswer, errorAnswer;
    auto openAnswer = OnNextModal([&](QWidget* modal) {
        saveAnswer = OnNextModal([&](QWidget* next) {
            errorAnswer = OnNextModal([&](QWidget* box) {
                // This is the name Qt gives to the text label inside a message box.
                report = box->findChild<QLabel*>("qt_msgbox_label")->text().toStdString();
                box->close();
            });
            AcceptFile(*next, Folder / "learnt");
        });
        AcceptFile(*modal, notes);
    });
    Frm->findChild<QAction*>("NewFromCaptureMenu")->trigger();

    EXPECT_THAT(report, ::testing::HasSubstr("is not a pcap or pcapng capture"));
    // A failed import must leave neither a project file nor an open project behind, although a
    // name was already chosen.
    EXPECT_FALSE(std::filesystem::exists(Folder / "learnt-1.RSIM"));
    EXPECT_EQ(Frm->Emulator().Project.State(), TProjectState::None);
}

} // namespace
