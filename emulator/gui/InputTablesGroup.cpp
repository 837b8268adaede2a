#include "emulator/gui/InputTablesGroup.h"

#include "common/qt/DialogFields.h"
#include "common/qt/QtText.h"
#include "common/qt/SpinField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace {

constexpr int MaxCount = 65535;

// The items in the order of their modes' enums.
QComboBox* NewModeBox(const char* Name, std::initializer_list<const char*> Items)
{
    auto* box = new QComboBox;
    box->setObjectName(Name);
    for (const char* item : Items)
        box->addItem(QTr(item));
    return box;
}

} // namespace

TInputTablesGroup::TInputTablesGroup(QWidget* Parent)
    : QGroupBox(QTr("Input tables"), Parent)
{
    setObjectName("InputTablesGroup");
    InputRegistersCB = NewModeBox("InputRegistersCB", { N_("Zeros"), N_("The holding registers"), N_("Own table") });
    DiscreteInputsCB = NewModeBox("DiscreteInputsCB", { N_("The coils"), N_("Own table") });
    NumInputRegEdit = NamedField(new TSpinField(0, MaxCount), "NumInputRegEdit", N_("Number of input registers"));
    NumDiscreteEdit = NamedField(new TSpinField(0, MaxCount), "NumDiscreteEdit", N_("Number of discrete inputs"));
    auto* layout = new QFormLayout(this);
    layout->addRow(CaptionFor(InputRegistersCB, N_("Function 4 reads")), InputRegistersCB);
    layout->addRow(CaptionFor(NumInputRegEdit, N_("Number of input registers")), NumInputRegEdit);
    layout->addRow(CaptionFor(DiscreteInputsCB, N_("Function 2 reads")), DiscreteInputsCB);
    layout->addRow(CaptionFor(NumDiscreteEdit, N_("Number of discrete inputs")), NumDiscreteEdit);
    connect(InputRegistersCB, &QComboBox::currentIndexChanged, this, &TInputTablesGroup::EnableCounts);
    connect(DiscreteInputsCB, &QComboBox::currentIndexChanged, this, &TInputTablesGroup::EnableCounts);
}

void TInputTablesGroup::Load(const TSlaveTables& Tables)
{
    InputRegistersCB->setCurrentIndex(static_cast<int>(Tables.InputRegisters()));
    DiscreteInputsCB->setCurrentIndex(static_cast<int>(Tables.DiscreteInputs()));
    NumInputRegEdit->setValue(Tables.Inputs.NumRegisters());
    NumDiscreteEdit->setValue(Tables.Inputs.NumBits());
    EnableCounts();
}

TInputTablesChoice TInputTablesGroup::Choice() const
{
    NumInputRegEdit->interpretText();
    NumDiscreteEdit->interpretText();
    return { static_cast<TInputRegisterMode>(InputRegistersCB->currentIndex()), NumInputRegEdit->value(),
        static_cast<TDiscreteInputMode>(DiscreteInputsCB->currentIndex()), NumDiscreteEdit->value() };
}

void TInputTablesGroup::EnableCounts()
{
    NumInputRegEdit->setEnabled(InputRegistersCB->currentIndex() == static_cast<int>(TInputRegisterMode::Own));
    NumDiscreteEdit->setEnabled(DiscreteInputsCB->currentIndex() == static_cast<int>(TDiscreteInputMode::Own));
}
