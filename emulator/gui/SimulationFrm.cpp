/*
 * Builds the modal dialog that edits the simulation settings, and the file chooser for captures.
 * The constructor makes the widgets and leaves them without values; these arrive when the dialog
 * is shown, through showEvent and FormShow. SaveBtnClick goes the other way: it gathers the fields
 * into a separate TSimulationSettings and assigns that to Settings once both text fields have
 * parsed, so a refused text changes nothing. The byte order is the exception to this path, as it
 * is read from and written to the memory instead of the settings.
 */
#include "emulator/gui/SimulationFrm.h"

#include "common/base/Errors.h"
#include "common/qt/DialogFields.h"
#include "common/qt/QtText.h"
#include "common/qt/SpinField.h"
#include "emulator/core/project/SimulationSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Ten minutes, the upper end of the delay, the jitter and the pause between pieces.
constexpr int MaxMilliseconds = 600000;
constexpr int MaxRequests = 1000000;
constexpr const char* CaptureFilter = "pcap (*.pcap)";

// The exception codes a fault may answer, with their Modbus names.
struct TExceptionChoice {
    uint8_t Code;
    const char* Caption;
};
// The code travels as the item's data, so rows may be reordered, except that "None" must stay
// first: FormShow falls back to index 0 for a code not listed here.
constexpr TExceptionChoice ExceptionChoices[] = {
    { 0, N_("None") },
    { 1, N_("1: Illegal function") },
    { 2, N_("2: Illegal data address") },
    { 3, N_("3: Illegal data value") },
    { 4, N_("4: Server device failure") },
    { ExceptionServerBusy, N_("6: Server device busy") },
};

// The captions of the wire faults, by TWireFault.
struct TWireFaultCaption {
    const char* Caption;
    const char* Hint;
};
// Indexed by the numeric value of TWireFault, so the rows must keep the order of that enum. A row
// left out would still compile and leave null texts at the end.
constexpr TWireFaultCaption WireFaultCaptions[WireFaultCount] = {
    { N_("Wrong transaction id (%)"), N_("Share of the answers sent under another transaction id") },
    { N_("Wrong unit (%)"), N_("Share of the answers sent from another unit id") },
    { N_("Wrong function code (%)"), N_("Share of the answers sent with another function code") },
    { N_("Junk before (%)"), N_("Share of the answers sent after four junk bytes") },
    { N_("Cut short (%)"), N_("Share of the answers sent without their last byte") },
    { N_("Sent twice (%)"), N_("Share of the answers sent twice") },
    { N_("In pieces (%)"), N_("Share of the answers sent in two pieces with a pause between them") },
    { N_("Bad CRC (%)"), N_("Share of the serial gateway's answers sent with a wrong CRC (LRC in ASCII)") },
};

// Makes a field for a share from 0 to 100 with two decimals, so the smallest share above zero is
// 0.01, one in 10000. A finer value from the settings is rounded when shown, and "Ok" then stores
// the rounded one: 0.004 becomes 0.
QDoubleSpinBox* NewPercentField(const char* Name, const char* Caption, const char* Hint)
{
    auto* field = NamedField(new QDoubleSpinBox, Name, Caption, Hint);
    field->setRange(0, 100);
    field->setDecimals(2);
    field->setLocale(QLocale::c()); // "." as everywhere in the emulator
    return field;
}

TSpinField* NewSpinField(const char* Name, int Minimum, int Maximum, const char* Caption, const char* Hint)
{
    return NamedField(new TSpinField(Minimum, Maximum), Name, Caption, Hint);
}

// A text field that takes only the characters of Pattern.
QLineEdit* NewTextField(const char* Name, const char* Pattern, const char* Caption, const char* Hint)
{
    auto* field = NamedField(new QLineEdit, Name, Caption, Hint);
    // The validator matches the whole text, so the patterns need no anchors. It is a child of the
    // field and is deleted with it.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(Pattern), field));
    return field;
}

// Adding the row also gives the field its parent, the layout's group box; the New... helpers
// create fields without one.
void AddRow(QFormLayout* Layout, QWidget* Field, const char* Caption)
{
    Layout->addRow(CaptionFor(Field, Caption), Field);
}

} // namespace

// Both references are kept and used on show and on "Ok", so the settings and the memory must
// outlive the dialog.
TSimulationFrm::TSimulationFrm(TSimulationSettings& Settings, TSlaveMemory& Memory, QWidget* Parent)
    : QDialog(Parent)
    , Settings(Settings)
    , Memory(Memory)
{
    setObjectName("SimulationFrm");
    setWindowTitle(QTr("Simulation"));

    DelayEdit = NewSpinField("DelayEdit", 0, MaxMilliseconds, N_("Delay (ms)"), N_("Fixed wait before each answer"));
    JitterEdit = NewSpinField(
        "JitterEdit", 0, MaxMilliseconds, N_("Jitter (ms)"), N_("Up to this much more before each answer, at random"));
    auto* delayGroup = new QGroupBox(QTr("Response delay"));
    auto* delayLayout = new QFormLayout(delayGroup);
    AddRow(delayLayout, DelayEdit, N_("Delay (ms)"));
    AddRow(delayLayout, JitterEdit, N_("Jitter (ms)"));

    NoAnswerEdit = NewPercentField("NoAnswerEdit", N_("No answer (%)"), N_("Share of the requests left unanswered"));
    ExceptionCodeCombo = NamedField(
        new QComboBox, "ExceptionCodeCombo", N_("Exception"), N_("Exception answered instead of serving the request"));
    for (const TExceptionChoice& choice : ExceptionChoices)
        ExceptionCodeCombo->addItem(QTr(choice.Caption), choice.Code);
    // The pattern limits the characters and not their order: ",,3" can be typed, and
    // ParseFunctionList judges it on "Ok".
    ExceptionFunctionsEdit = NewTextField("ExceptionFunctionsEdit", "[0-9 ,;]*", N_("Function codes"),
        N_("Function codes given the exception, for example 3,16; empty: all"));
    // Lets through one number or two around a single dash, with either number missing: "100",
    // "100-199", "100-" and "-199" can all be typed, a second dash cannot. What such a text means
    // is left to ParseAddressRange.
    ExceptionAddressesEdit = NewTextField("ExceptionAddressesEdit", " *[0-9]* *(- *[0-9]* *)?", N_("Addresses"),
        N_("Addresses a request must reach to be given the exception, for example 100-199; empty: all"));
    CloseEveryEdit = NewSpinField("CloseEveryEdit", 0, MaxRequests, N_("Close after (requests)"),
        N_("Close each connection after this many requests; 0: never"));
    auto* faultGroup = new QGroupBox(QTr("Faults"));
    auto* faultLayout = new QFormLayout(faultGroup);
    AddRow(faultLayout, NoAnswerEdit, N_("No answer (%)"));
    AddRow(faultLayout, ExceptionCodeCombo, N_("Exception"));
    AddRow(faultLayout, ExceptionFunctionsEdit, N_("Function codes"));
    AddRow(faultLayout, ExceptionAddressesEdit, N_("Addresses"));
    AddRow(faultLayout, CloseEveryEdit, N_("Close after (requests)"));

    auto* wireGroup = new QGroupBox(QTr("Wire faults"));
    auto* wireLayout = new QFormLayout(wireGroup);
    // WireFaultNames sets the order of the rows, while the fault's value picks the caption and the
    // array slot. The names must cover every fault, because FormShow and SaveBtnClick use all
    // WireFaultCount slots without a null check.
    for (const TWireFaultName& name : WireFaultNames) {
        const TWireFaultCaption& caption = WireFaultCaptions[static_cast<size_t>(name.Fault)];
        const std::string objectName = std::string("WireFaultEdit") + name.Key;
        // A reference to the slot, so that the assignment below fills WireFaultEdits itself.
        QDoubleSpinBox*& edit = WireFaultEdits[static_cast<size_t>(name.Fault)];
        edit = NewPercentField(objectName.c_str(), caption.Caption, caption.Hint);
        AddRow(wireLayout, edit, caption.Caption);
    }
    PiecePauseEdit = NewSpinField("PiecePauseEdit", 0, MaxMilliseconds, N_("Pause between pieces (ms)"),
        N_("How long an answer sent in pieces pauses between them"));
    AddRow(wireLayout, PiecePauseEdit, N_("Pause between pieces (ms)"));

    ByteOrderCombo = NamedField(new QComboBox, "ByteOrderCombo", N_("Byte order"),
        N_("How the 32- and 64-bit views read consecutive registers"));
    // The order is stored as an int because FormShow looks it up as one. Each order the memory can
    // hold needs an entry here: for a missing one FormShow would select nothing, and "Ok" would
    // then write the order whose value is 0.
    for (const auto& [order, text] : { std::pair { TByteOrder::ABCD, N_("ABCD: high word first") },
             std::pair { TByteOrder::CDAB, N_("CDAB: low word first") },
             std::pair { TByteOrder::BADC, N_("BADC: high word first, bytes swapped") },
             std::pair { TByteOrder::DCBA, N_("DCBA: low word first, bytes swapped") } })
        ByteOrderCombo->addItem(QTr(text), static_cast<int>(order));
    auto* orderGroup = new QGroupBox(QTr("Wide values"));
    auto* orderLayout = new QFormLayout(orderGroup);
    AddRow(orderLayout, ByteOrderCombo, N_("Byte order"));

    CaptureCB = NamedField(new QCheckBox(QTr("Capture while running")), "CaptureCB", N_("Capture while running"),
        N_("Record every Modbus TCP request and answer into a pcap file"));
    CaptureFileEdit = NamedField(new QLineEdit, "CaptureFileEdit", N_("File"), nullptr);
    CaptureFileBtn = NamedField(new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), {}), "CaptureFileBtn",
        N_("Choose the capture file"), N_("Choose the capture file"));
    // Buttons in a dialog are auto-default, so with the focus here Enter would open the file
    // chooser instead of pressing "Ok".
    CaptureFileBtn->setAutoDefault(false);
    CaptureLimitEdit = NewSpinField("CaptureLimitEdit", MinCaptureLimitMiB, MaxCaptureLimitMiB, N_("Limit (MiB)"),
        N_("At this size the file is renamed to FILE.1 and a new one is begun"));
    auto* captureGroup = new QGroupBox(QTr("Traffic capture"));
    auto* captureLayout = new QFormLayout(captureGroup);
    captureLayout->addRow(CaptureCB);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(CaptureFileEdit, 1);
    fileRow->addWidget(CaptureFileBtn);
    captureLayout->addRow(CaptionFor(CaptureFileEdit, N_("File")), fileRow);
    AddRow(captureLayout, CaptureLimitEdit, N_("Limit (MiB)"));

    RtuPortEdit = NewSpinField("RtuPortEdit", 0, 65535, N_("RTU over TCP port"), N_("TCP port for RTU frames; 0: off"));
    auto* rtuGroup = new QGroupBox(QTr("Serial gateway"));
    auto* rtuLayout = new QFormLayout(rtuGroup);
    AddRow(rtuLayout, RtuPortEdit, N_("RTU over TCP port"));

    SaveBtn = new QPushButton(QTr("Ok"));
    SaveBtn->setObjectName("SaveBtn");
    SaveBtn->setDefault(true);

    // The column layouts are filled before they are attached; attaching them to this layout makes
    // the group boxes children of the dialog, which then owns all the widgets.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    for (QGroupBox* group : { delayGroup, faultGroup, orderGroup, captureGroup, rtuGroup })
        left->addWidget(group);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(wireGroup);
    right->addStretch();
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);
    layout->addWidget(SaveBtn, 0, Qt::AlignHCenter);
    // Must come after the last widget is added, as the size hint is taken from the finished
    // layout. The width is at least 360: a hint of 300 by 500 gives 360 by 500.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));

    connect(SaveBtn, &QPushButton::clicked, this, &TSimulationFrm::SaveBtnClick);
    connect(CaptureFileBtn, &QPushButton::clicked, this, &TSimulationFrm::CaptureFileBtnClick);
}

void TSimulationFrm::showEvent(QShowEvent* Event)
{
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Loading the fields then would throw away what the user has typed.
    if (!Event->spontaneous())
        FormShow();
    QDialog::showEvent(Event);
}

void TSimulationFrm::FormShow()
{
    const TResponseFaults& faults = Settings.Faults;
    DelayEdit->setValue(static_cast<int>(faults.DelayMs));
    JitterEdit->setValue(static_cast<int>(faults.JitterMs));
    NoAnswerEdit->setValue(faults.NoAnswerPercent);
    // findData gives -1 for a code without a row, which max turns into index 0, "None". Pressing
    // "Ok" then stores 0 in place of that code.
    ExceptionCodeCombo->setCurrentIndex(std::max(0, ExceptionCodeCombo->findData(faults.ExceptionCode)));
    ExceptionFunctionsEdit->setText(QText(FunctionListText(faults.ExceptionFunctions)));
    ExceptionAddressesEdit->setText(QText(AddressRangeText(faults.ExceptionFirstAddress, faults.ExceptionLastAddress)));
    CloseEveryEdit->setValue(static_cast<int>(faults.CloseEveryNth));
    for (size_t i = 0; i < WireFaultCount; ++i)
        WireFaultEdits[i]->setValue(faults.WirePercent[i]);
    PiecePauseEdit->setValue(static_cast<int>(faults.PiecePauseMs));
    ByteOrderCombo->setCurrentIndex(ByteOrderCombo->findData(static_cast<int>(Memory.ByteOrder())));
    CaptureCB->setChecked(Settings.Capture.Enabled);
    CaptureFileEdit->setText(QText(Settings.Capture.File));
    CaptureLimitEdit->setValue(static_cast<int>(Settings.Capture.FileLimitMiB));
    RtuPortEdit->setValue(Settings.RtuOverTcpPort);
}

void TSimulationFrm::SaveBtnClick()
{
    // Takes over text that is still being edited, so that value() below returns what the user
    // sees. This has to run before the first value() call; a new spin field belongs in this list
    // as well.
    for (TSpinField* field : { DelayEdit, JitterEdit, CloseEveryEdit, PiecePauseEdit, CaptureLimitEdit, RtuPortEdit })
        field->interpretText();
    NoAnswerEdit->interpretText();
    for (QDoubleSpinBox* edit : WireFaultEdits)
        edit->interpretText();
    // Starts from defaults and not from a copy of Settings, so a setting added to the structure
    // must also be read below, or "Ok" would reset it.
    TSimulationSettings read;
    TResponseFaults& faults = read.Faults;
    // Follows the field being parsed, so that the handler knows which one to select. It has to
    // move on before the next parse starts.
    QLineEdit* reading = ExceptionFunctionsEdit;
    try {
        faults.ExceptionFunctions = ParseFunctionList(ExceptionFunctionsEdit->text().toStdString());
        reading = ExceptionAddressesEdit;
        std::tie(faults.ExceptionFirstAddress, faults.ExceptionLastAddress)
            = ParseAddressRange(ExceptionAddressesEdit->text().toStdString());
    } catch (const EConvertError& error) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(error.what()));
        reading->setFocus();
        reading->selectAll();
        // Leaves before accept() and before Settings or Memory is touched, so the dialog stays
        // open and the old values stay in force.
        return;
    }
    faults.DelayMs = static_cast<uint32_t>(DelayEdit->value());
    faults.JitterMs = static_cast<uint32_t>(JitterEdit->value());
    faults.NoAnswerPercent = NoAnswerEdit->value();
    // Reads the stored code and not the row index: the "Server device busy" row has index 5 but
    // carries ExceptionServerBusy.
    faults.ExceptionCode = static_cast<uint8_t>(ExceptionCodeCombo->currentData().toInt());
    faults.CloseEveryNth = static_cast<uint32_t>(CloseEveryEdit->value());
    for (size_t i = 0; i < WireFaultCount; ++i)
        faults.WirePercent[i] = WireFaultEdits[i]->value();
    faults.PiecePauseMs = static_cast<uint32_t>(PiecePauseEdit->value());
    read.Capture = { CaptureCB->isChecked(), CaptureFileEdit->text().trimmed().toStdString(),
        static_cast<uint32_t>(CaptureLimitEdit->value()) };
    read.RtuOverTcpPort = RtuPortEdit->value();
    // From here on nothing is parsed any more, so settings and byte order change together or not
    // at all.
    Settings = std::move(read);
    Memory.SetByteOrder(static_cast<TByteOrder>(ByteOrderCombo->currentData().toInt()));
    accept();
}

void TSimulationFrm::CaptureFileBtnClick()
{
    // The choice goes into the field alone and reaches the settings through "Ok". A cancelled
    // chooser returns an empty name, which leaves the field as it was.
    const std::string file = AskCaptureFile(this, CaptureFileEdit->text().toStdString());
    if (!file.empty())
        CaptureFileEdit->setText(QText(file));
}

// Makes a new dialog for each call, so its first show loads the current settings. Closing it by
// Escape or the window's button rejects it and writes nothing back.
bool ShowSimulationDialog(TSimulationSettings& Settings, TSlaveMemory& Memory, QWidget* Parent)
{
    TSimulationFrm dialog(Settings, Memory, Parent);
    return dialog.exec() == QDialog::Accepted;
}

std::string AskCaptureFile(QWidget* Parent, const std::string& Current)
{
    // Without a current file the chooser starts in the working directory.
    QFileDialog dialog(
        Parent, QTr("Capture file"), QText(Current.empty() ? std::string(".") : Current), QTr(CaptureFilter));
    dialog.setObjectName("CaptureDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added to a name typed without a suffix: "trace" comes back as "trace.pcap".
    dialog.setDefaultSuffix("pcap");
    // A capture goes on after what the file holds; nothing is overwritten.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}
