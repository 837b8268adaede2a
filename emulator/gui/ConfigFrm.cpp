#include "emulator/gui/ConfigFrm.h"

#include "common/base/Errors.h"
#include "common/qt/ComSetupDialog.h"
#include "common/qt/DialogFields.h"
#include "common/qt/QtText.h"
#include "common/qt/SpinField.h"
#include "emulator/gui/FunctionsGroup.h"
#include "emulator/gui/IdentificationGroup.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace {

constexpr int MaxCount = 65535;
const QSize ClientSize(314, 281);

TSpinField* NewSpinField(const char* Name, int Maximum, const char* Caption, const char* Hint = nullptr)
{
    return NamedField(new TSpinField(0, Maximum), Name, Caption, Hint);
}

} // namespace

TConfigFrm::TConfigFrm(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent)
    : TConfigFrame(ComSettings, Parent)
    , Settings(Settings)
    , Memory(Memory)
{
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

    FunctionsGroup = new TFunctionsGroup;
    IdentificationGroup = new TIdentificationGroup;

    LayOut({ ipGroup }, { tableGroup, FunctionsGroup, IdentificationGroup }, ClientSize);
}

void TConfigFrm::FormShow()
{
    IPPortEdit->setValue(Settings.TcpIpPort);
    SlaveAdrEdit->setValue(Settings.ModbusSlave);
    NumRegEdit->setValue(Memory.NumRegisters());
    NumBitEdit->setValue(Memory.NumBits());
    GatewayCB->setChecked(Settings.GatewayEnabled);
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
    Memory.SetNumRegisters(NumRegEdit->value());
    Memory.SetNumBits(NumBitEdit->value());
    Settings.GatewayEnabled = GatewayCB->isChecked();
    accept();
}

void TConfigFrm::COMSetupBtnClick()
{
    ShowComSetupDialog(ComSettings, this);
}

void ResizeTables(TSlaveMemory& Memory, int32_t OldNumRegisters, int32_t OldNumBits)
{
    // Both tables are sized before a bad kept "Value" text of the register table is reported.
    try {
        Memory.FillRegisters(false, OldNumRegisters);
    } catch (...) {
        Memory.FillBits(false, OldNumBits);
        throw;
    }
    Memory.FillBits(false, OldNumBits);
}

bool ShowConfigDialog(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent)
{
    const int32_t oldNumRegisters = Memory.NumRegisters();
    const int32_t oldNumBits = Memory.NumBits();
    TConfigFrm dialog(Settings, Memory, ComSettings, Parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ResizeTables(Memory, oldNumRegisters, oldNumBits);
    return true;
}
