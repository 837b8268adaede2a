/*
 * Offers two fixed function sets or a typed list and turns the choice into a TFunctionSet. The
 * list field always follows the combo box: ChoiceChanged fills and locks it for a fixed set and
 * unlocks it for a custom one. Chosen reads the field only in the custom case.
 */
#include "emulator/gui/FunctionsGroup.h"

#include "common/qt/DialogFields.h"
#include "common/qt/QtText.h"
#include "emulator/core/project/ServedFunctions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TFunctionsGroup::TFunctionsGroup()
    : QGroupBox(QTr("Function codes"))
{
    FunctionsCombo = NamedField(new QComboBox, "FunctionsCombo", N_("Answered"),
        N_("The function codes answered; every other one is answered with exception 1"));
    FunctionsCombo->addItems({ QTr("Standard set (1-6, 15, 16)"), QTr("Every function code"), QTr("Custom list") });
    FunctionsEdit = NamedField(
        new QLineEdit, "FunctionsEdit", N_("List"), N_("Function codes and ranges, for example 1-6,15,16,22,23"));
    // This limits the characters only; a text such as "6-" can still be typed, and
    // ParseFunctionSet judges it in Chosen.
    FunctionsEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9 ,-]*"), FunctionsEdit));
    auto* layout = new QFormLayout(this);
    layout->addRow(CaptionFor(FunctionsCombo, N_("Answered")), FunctionsCombo);
    layout->addRow(CaptionFor(FunctionsEdit, N_("List")), FunctionsEdit);
    connect(FunctionsCombo, &QComboBox::currentIndexChanged, this, &TFunctionsGroup::ChoiceChanged);
}

void TFunctionsGroup::Show(const TFunctionSet& Functions)
{
    // A custom list equal to a fixed set is shown as that fixed choice, since only the set is
    // compared.
    const TChoice choice = Functions == TFunctionSet::Classic() ? ClassicChoice
        : Functions == TFunctionSet::Every()                    ? EveryChoice
                                                                : CustomChoice;
    FunctionsCombo->setCurrentIndex(choice);
    // Called directly because setCurrentIndex sends no signal when the index stays the same, and
    // the read-only state must be set even then.
    ChoiceChanged(choice);
    // ChoiceChanged leaves the text alone for a custom set, so it is filled in here.
    FunctionsEdit->setText(QText(FunctionSetText(Functions)));
}

TFunctionSet TFunctionsGroup::Chosen() const
{
    switch (FunctionsCombo->currentIndex()) {
    case ClassicChoice:
        return TFunctionSet::Classic();
    case EveryChoice:
        return TFunctionSet::Every();
    default:
        return ParseFunctionSet(FunctionsEdit->text().toStdString());
    }
}

void TFunctionsGroup::ChoiceChanged(int Choice)
{
    // The list shows what a fixed choice answers, and is typed into only for one's own.
    FunctionsEdit->setReadOnly(Choice != CustomChoice);
    // Changing to the custom choice keeps the text of the previous one as a starting point.
    if (Choice == ClassicChoice)
        FunctionsEdit->setText(QText(FunctionSetText(TFunctionSet::Classic())));
    else if (Choice == EveryChoice)
        FunctionsEdit->setText(QText(FunctionSetText(TFunctionSet::Every())));
}
