/*
 * Shows serial port settings in seven drop-down lists and writes the choices back. The constructor
 * fills each list through AddList and selects the current value by its text; ApplyTo reads the
 * port as text and the other six as list positions cast to their enumerations. ShowComSetupDialog
 * runs the two around a modal dialog and changes the caller's settings only after OK.
 */
#include "common/qt/ComSetupDialog.h"

#include "common/qt/QtText.h"
#include "common/serial/SerialPortList.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The value lists are the stored texts and stay untranslated.
QComboBox* AddList(QFormLayout* Form, const char* Name, const char* Caption, const std::vector<std::string>& Items,
    const std::string& Current)
{
    auto* combo = new QComboBox;
    combo->setObjectName(Name);
    combo->setAccessibleName(QTr(Caption));
    for (const std::string& item : Items)
        combo->addItem(QString::fromStdString(item));
    // A text that is not in the list gives -1, which leaves nothing selected; the constructor
    // relies on this to detect an unlisted port.
    combo->setCurrentIndex(combo->findText(QString::fromStdString(Current)));
    auto* label = new QLabel(QTr(Caption));
    label->setBuddy(combo);
    // The row hands label and combo, made without a parent, to the widget that holds the form,
    // which then deletes them.
    Form->addRow(label, combo);
    return combo;
}

// Turns the position into the enumerator of the same number: the third entry, index 2, becomes
// value 2. The text lists must therefore follow the enumeration's order from zero without gaps,
// and an entry must be selected.
template <class TEnum> TEnum Chosen(const QComboBox* Combo)
{
    return static_cast<TEnum>(Combo->currentIndex());
}

} // namespace

TComSetupFrm::TComSetupFrm(const TComSettings& Settings, const std::vector<std::string>& Ports, QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName("ComSetupFrm");
    setWindowTitle(QTr("Setup"));
    auto* group = new QGroupBox(QTr(" Settings "));
    auto* form = new QFormLayout(group);
    PortCombo = AddList(form, "PortCombo", N_("Port"), Ports, Settings.Port);
    PortCombo->setEditable(true);
    // A typed path stays in the edit field; pressing Enter does not add it to the list.
    PortCombo->setInsertPolicy(QComboBox::NoInsert);
    // An unlisted port can be shown only as edit text, which needs the combo to be editable
    // already.
    if (PortCombo->currentIndex() < 0)
        PortCombo->setEditText(QString::fromStdString(Settings.Port));
    BaudRateCombo = AddList(form, "BaudRateCombo", N_("Baud rate"), BaudRateTexts(), BaudRateToStr(Settings.BaudRate));
    DataBitsCombo = AddList(form, "DataBitsCombo", N_("Data bits"), DataBitsTexts(), DataBitsToStr(Settings.DataBits));
    StopBitsCombo = AddList(form, "StopBitsCombo", N_("Stop bits"), StopBitsTexts(), StopBitsToStr(Settings.StopBits));
    ParityCombo = AddList(form, "ParityCombo", N_("Parity"), ParityTexts(), ParityToStr(Settings.Parity));
    FlowControlCombo = AddList(
        form, "FlowControlCombo", N_("Flow control"), FlowControlTexts(), FlowControlToStr(Settings.FlowControl()));
    ModeCombo = AddList(form, "ModeCombo", N_("Mode"), LineModeTexts(), LineModeToStr(Settings.Mode));

    OkBtn = new QPushButton(QTr("OK"));
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QTr("Cancel"));
    CancelBtn->setObjectName("CancelBtn");
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    setMinimumWidth(260);
    // Taken last, since the hint counts only what the layout already holds; the width stays free
    // to grow for long paths.
    setFixedHeight(sizeHint().height());
}

void TComSetupFrm::ApplyTo(TComSettings& Settings) const
{
    Settings.Port = PortCombo->currentText().trimmed().toStdString();
    Settings.BaudRate = Chosen<TBaudRate>(BaudRateCombo);
    Settings.DataBits = Chosen<TDataBits>(DataBitsCombo);
    Settings.StopBits = Chosen<TStopBits>(StopBitsCombo);
    Settings.Parity = Chosen<TParity>(ParityCombo);
    Settings.SetFlowControl(Chosen<TFlowControl>(FlowControlCombo));
    Settings.Mode = Chosen<TLineMode>(ModeCombo);
}

bool ShowComSetupDialog(TComSettings& Settings, QWidget* Parent)
{
    // The current port is offered when it exists, so a pseudo-terminal given by path is
    // listed and selected like a device.
    TComSetupFrm dialog(Settings, ListSerialPorts({ Settings.Port }), Parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Starting from a copy keeps the fields that ApplyTo does not write, such as CustomBaudRate.
    TComSettings chosen = Settings;
    dialog.ApplyTo(chosen);
    Settings = chosen;
    return true;
}
