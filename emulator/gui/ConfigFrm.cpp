/*
 * Lets the user edit the emulator's settings and table sizes in one modal dialog. FormShow copies
 * the settings into the fields, and SaveBtnClick writes them back once the function list has been
 * read. Changing a count in the memory does not finish the job: RunConfigDialog remembers the old
 * counts before the dialog runs and calls ResizeTables with them afterwards. The input tables take
 * a different path, since the dialog only leaves its choice in InputChoice and the project applies
 * it.
 */
#include "emulator/gui/ConfigFrm.h"

#include "common/base/Errors.h"
#include "common/qt/ComSetupDialog.h"
#include "common/qt/DialogFields.h"
#include "common/qt/QtText.h"
#include "common/qt/SecurityDialog.h"
#include "common/qt/SpinField.h"
#include "emulator/core/project/EmulatorProject.h"
#include "emulator/gui/FunctionsGroup.h"
#include "emulator/gui/IdentificationGroup.h"
#include "modbus/wire/RoleTable.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr int MaxCount = 65535;
const QSize ClientSize(314, 281);

TSpinField* NewSpinField(const char* Name, int Maximum, const char* Caption, const char* Hint = nullptr)
{
    return NamedField(new TSpinField(0, Maximum), Name, Caption, Hint);
}

} // namespace

TConfigFrm::TConfigFrm(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent,
    const TSlaveTables* Tables)
    : TConfigFrame(ComSettings, Parent)
    , Settings(Settings)
    , Memory(Memory)
    , Tables(Tables)
{
    // The range is 0 to the given maximum, so the port field also takes 0.
    IPPortEdit = NewSpinField("IPPortEdit", 65535, N_("Port"), N_("Default port is 502"));
    SlaveAdrEdit = NewSpinField("SlaveAdrEdit", 255, N_("Slave adr"), N_("Set 255 to inhibit slave address"));
    auto* ipGroup = new QGroupBox(QTr("IP parameters"));
    auto* ipLayout = new QHBoxLayout(ipGroup);
    ipLayout->addWidget(CaptionFor(IPPortEdit, N_("Port")));
    ipLayout->addWidget(IPPortEdit, 1);
    ipLayout->addSpacing(12);
    ipLayout->addWidget(CaptionFor(SlaveAdrEdit, N_("Slave adr")));
    ipLayout->addWidget(SlaveAdrEdit, 1);

    NumRegEdit = NewSpinField("NumRegEdit", MaxCount, N_("Number of registers"));
    NumBitEdit = NewSpinField("NumBitEdit", MaxCount, N_("Number of bits"));
    auto* tableGroup = new QGroupBox(QTr("Registers/Bits"));
    auto* tableLayout = new QFormLayout(tableGroup);
    tableLayout->addRow(CaptionFor(NumRegEdit, N_("Number of registers")), NumRegEdit);
    tableLayout->addRow(CaptionFor(NumBitEdit, N_("Number of bits")), NumBitEdit);

    UdpCB = new QCheckBox(QTr("Modbus UDP on the same port"));
    UdpCB->setObjectName("UdpCB");

    SecurityBtn = NamedField(new QPushButton(QTr("Modbus/TCP Security...")), "SecurityBtn",
        N_("Modbus/TCP Security..."), N_("A TLS port beside the plain one, with client certificates and roles"));
    connect(SecurityBtn, &QPushButton::clicked, this, &TConfigFrm::SecurityBtnClick);

    FunctionsGroup = new TFunctionsGroup;
    IdentificationGroup = new TIdentificationGroup;

    // The input group exists only when tables were passed in; FormShow and SaveBtnClick test
    // InputTables for the same reason.
    if (Tables) {
        InputTables = new TInputTablesGroup;
        LayOut({ ipGroup, UdpCB, FunctionsGroup }, { tableGroup }, ClientSize,
            { InputTables, IdentificationGroup, SecurityBtn });
    } else {
        LayOut({ ipGroup, UdpCB, FunctionsGroup }, { tableGroup }, ClientSize, { IdentificationGroup, SecurityBtn });
    }
}

void TConfigFrm::FormShow()
{
    IPPortEdit->setValue(Settings.TcpIpPort);
    SlaveAdrEdit->setValue(Settings.ModbusSlave);
    NumRegEdit->setValue(Memory.NumRegisters());
    NumBitEdit->setValue(Memory.NumBits());
    GatewayCB->setChecked(Settings.GatewayEnabled);
    UdpCB->setChecked(Settings.UdpEnabled);
    // The security dialog works on this copy, so cancelling the configuration dialog leaves
    // Settings.Security as it was.
    Security = Settings.Security;
    if (InputTables)
        InputTables->Load(*Tables);
    FunctionsGroup->Show(Settings.Functions);
    IdentificationGroup->Show(Settings.Identity);
    // Set here only: the label keeps describing the settings the dialog opened with.
    ComPortLabel->setText(QString::fromStdString(ComSettingsText(ComSettings)));
}

void TConfigFrm::SaveBtnClick()
{
    // A field still being typed in reads its text now, corrected into its range.
    for (TSpinField* field : { IPPortEdit, SlaveAdrEdit, NumRegEdit, NumBitEdit })
        field->interpretText();
    TFunctionSet functions;
    // The function list is the one field here whose reading can fail with EConvertError, so it is
    // read before anything is stored. A bad list leaves the dialog open with the settings and
    // memory untouched.
    try {
        functions = FunctionsGroup->Chosen();
    } catch (const EConvertError& error) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(error.what()));
        FunctionsGroup->FunctionsEdit->setFocus();
        return;
    }
    Settings.Functions = functions;
    IdentificationGroup->Store(Settings.Identity);
    Settings.TcpIpPort = IPPortEdit->value();
    Settings.ModbusSlave = SlaveAdrEdit->value();
    // These calls set the new counts; the rows are brought into line by ResizeTables after the
    // dialog has closed.
    Memory.SetNumRegisters(NumRegEdit->value());
    Memory.SetNumBits(NumBitEdit->value());
    Settings.GatewayEnabled = GatewayCB->isChecked();
    Settings.UdpEnabled = UdpCB->isChecked();
    Settings.Security = Security;
    // Kept in a member because RunConfigDialog reads it after exec has returned.
    if (InputTables)
        InputChoice = InputTables->Choice();
    accept();
}

void TConfigFrm::COMSetupBtnClick()
{
    // Works on ComSettings directly, with no copy as for Security, so SaveBtnClick has nothing to
    // store for it.
    ShowComSetupDialog(ComSettings, this);
}

void TConfigFrm::SecurityBtnClick()
{
    // ParseRoleTable serves only as a check of the roles here: its result is dropped, and a list
    // it cannot read is reported by its exception.
    ShowSecurityDialog(
        Security, [](const std::vector<std::string>& Roles) { ParseRoleTable(Roles); }, this);
}

void ResizeTables(TSlaveMemory& Memory, int32_t OldNumRegisters, int32_t OldNumBits)
{
    // Both tables are sized before a bad kept "Value" text of the register table is reported.
    try {
        // The memory already holds the new count, so the old one has to be passed in. Going from
        // 100 to 150 registers, OldNumRegisters is 100 and rows 101 to 150 are the added ones.
        Memory.FillRegisters(false, OldNumRegisters);
    } catch (...) {
        // The bit table must match its new count even when the registers throw; the exception then
        // goes on to the caller.
        Memory.FillBits(false, OldNumBits);
        throw;
    }
    Memory.FillBits(false, OldNumBits);
}

namespace {

// The dialog over the memory and, when given, the input tables, which Project then sets.
bool RunConfigDialog(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent,
    TEmulatorProject* Project, TSlaveTables* Tables)
{
    // Read before the dialog runs, because SaveBtnClick overwrites both counts.
    const int32_t oldNumRegisters = Memory.NumRegisters();
    const int32_t oldNumBits = Memory.NumBits();
    TConfigFrm dialog(Settings, Memory, ComSettings, Parent, Tables);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ResizeTables(Memory, oldNumRegisters, oldNumBits);
    if (Project) {
        // The reference stays valid because the dialog object lives until this function returns.
        const TInputTablesChoice& choice = dialog.InputChoice;
        Project->SetInputTables(choice.Registers, choice.NumInputRegisters, choice.Bits, choice.NumDiscreteInputs);
    }
    return true;
}

} // namespace

bool ShowConfigDialog(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent)
{
    // Without a project and tables the dialog has no input group, and no input tables are set
    // afterwards.
    return RunConfigDialog(Settings, Memory, ComSettings, Parent, nullptr, nullptr);
}

bool ShowConfigDialog(TEmulatorSettings& Settings, TEmulatorProject& Project, TSlaveTables& Tables,
    TComSettings& ComSettings, QWidget* Parent)
{
    // The register and bit counts in the dialog are those of Tables.Outputs; the input tables are
    // resized through Project.
    return RunConfigDialog(Settings, Tables.Outputs, ComSettings, Parent, &Project, &Tables);
}
