#pragma once
// The configuration dialog's group of the function codes answered: the usual set of 1 to 6,
// 15 and 16, every code the emulator knows, or a list of the user's own.
#include "modbus/wire/FunctionSet.h"

#include <QGroupBox>

class QComboBox;
class QLineEdit;

class TFunctionsGroup : public QGroupBox {
public:
    /// The choices of FunctionsCombo, in its order.
    enum TChoice { ClassicChoice, EveryChoice, CustomChoice };

    TFunctionsGroup();

    QComboBox* FunctionsCombo;
    QLineEdit* FunctionsEdit; ///< the list; typed into for a custom one

    void Show(const TFunctionSet& Functions);
    /// The set chosen; throws EConvertError for a custom list that does not read.
    TFunctionSet Chosen() const;

private:
    void ChoiceChanged(int Choice);
};
