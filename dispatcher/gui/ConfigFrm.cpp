/*
 * Edits the dispatcher's settings through a working set: FormShow loads the widgets and a copy of
 * the security settings, and SaveBtnClick writes them back before accepting the dialog. The
 * security button works on that copy alone, so its changes reach the settings only with the save.
 * The serial settings are not part of that write: COMSetupBtnClick hands them to a dialog of their
 * own and then refreshes the label.
 */
#include "dispatcher/gui/ConfigFrm.h"

#include "common/qt/ComSetupDialog.h"
#include "common/qt/DialogFields.h"
#include "common/qt/QtText.h"
#include "common/qt/SecurityDialog.h"
#include "common/qt/SpinField.h"
#include "modbus/wire/RoleTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int MaxPort = 65535;

// A port field under its caption, in Layout's column Column.
TSpinField* AddPortField(QGridLayout* Layout, int Column, const char* Name, int Minimum, const char* Caption)
{
    auto* field = new TSpinField(Minimum, MaxPort);
    field->setObjectName(Name);
    field->setAccessibleName(QTr(Caption));
    auto* label = new QLabel(QTr(Caption));
    label->setBuddy(field);
    Layout->addWidget(label, 0, Column);
    Layout->addWidget(field, 1, Column);
    return field;
}

} // namespace

TConfigFrm::TConfigFrm(TDispatcherSettings& Settings, TComSettings& ComSettings, QWidget* Parent)
    : TConfigFrame(ComSettings, Parent)
    , Settings(Settings)
{
    // A close box and nothing else in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* ipGroup = new QGroupBox(QTr("IP parameters"));
    auto* ipLayout = new QGridLayout(ipGroup);
    // The front port may go down to 0, while the first redirection port starts at 1.
    IPPortEdit = AddPortField(ipLayout, 0, "IPPortEdit", 0, N_("Modbus IP port"));
    RedirectIPPortEdit = AddPortField(ipLayout, 1, "RedirectIPPortEdit", 1, N_("First redirection port"));

    UnknownUnitsBox = NamedField(new QComboBox, "UnknownUnitsBox", N_("Unknown units"),
        N_("The answer to a request for a unit that no row serves"));
    // FormShow and SaveBtnClick cast between index and enum value, so these items must keep the
    // order of TUnknownUnitAnswer: index 1 is PathUnavailable, index 2 TargetFailed.
    for (const char* item :
        { N_("No answer"), N_("Exception 0x0A (path unavailable)"), N_("Exception 0x0B (target failed to respond)") })
        UnknownUnitsBox->addItem(QTr(item));
    auto* unitsLayout = new QFormLayout;
    unitsLayout->addRow(CaptionFor(UnknownUnitsBox, N_("Unknown units")), UnknownUnitsBox);
    ipLayout->addLayout(unitsLayout, 2, 0, 1, 2);

    SecurityBtn = NamedField(new QPushButton(QTr("Modbus/TCP Security...")), "SecurityBtn",
        N_("Modbus/TCP Security..."), N_("A TLS port beside the front port, with client certificates and roles"));
    connect(SecurityBtn, &QPushButton::clicked, this, &TConfigFrm::SecurityBtnClick);

    LayOut({ ipGroup }, { SecurityBtn }, QSize(300, 0));
}

void TConfigFrm::FormShow()
{
    IPPortEdit->setValue(Settings.TcpIpPort);
    RedirectIPPortEdit->setValue(Settings.RedirectIPPort);
    GatewayCB->setChecked(Settings.GatewayEnabled);
    UnknownUnitsBox->setCurrentIndex(static_cast<int>(Settings.UnknownUnits));
    // Loading the copy afresh on each show drops security edits left over from a dialog that was
    // not saved.
    Security = Settings.Security;
    ComPortLabel->setText(QText(ComSettingsText(ComSettings)));
}

void TConfigFrm::SaveBtnClick()
{
    // A field still being typed in reads its text now, corrected into its range.
    IPPortEdit->interpretText();
    RedirectIPPortEdit->interpretText();
    Settings.TcpIpPort = IPPortEdit->value();
    Settings.RedirectIPPort = RedirectIPPortEdit->value();
    Settings.GatewayEnabled = GatewayCB->isChecked();
    // The cast needs a selected item; FormShow sets one from the stored value.
    Settings.UnknownUnits = static_cast<TUnknownUnitAnswer>(UnknownUnitsBox->currentIndex());
    Settings.Security = Security;
    accept();
}

void TConfigFrm::COMSetupBtnClick()
{
    if (ShowComSetupDialog(ComSettings, this))
        ComPortLabel->setText(QText(ComSettingsText(ComSettings)));
}

void TConfigFrm::SecurityBtnClick()
{
    // The parsed roles are discarded: the callback runs ParseRoleTable only for its check of the
    // lines entered.
    ShowSecurityDialog(
        Security, [](const std::vector<std::string>& Roles) { ParseRoleTable(Roles); }, this);
}
