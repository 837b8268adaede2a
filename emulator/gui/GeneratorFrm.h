#pragma once
// The row menu's "Generator…" dialog: the kind of generator for the rows chosen, its
// parameters and type, and a live preview of its next periods. "Ok" gives every chosen
// register (every one a value's width apart, for wide types) or bit the generator, each
// replacing the one it had; "Remove" takes the rows' generators away. The tick is the
// project's, shared by all generators.
#include "emulator/core/project/GeneratorDefinition.h"
#include "emulator/core/project/ReplaySeries.h"

#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TGeneratorPreview;
class TSpinField;

/// The rows the dialog works on: addresses First to Last of one table.
struct TGeneratorRows {
    TMemoryTable Table = TMemoryTable::HoldingRegisters;
    int32_t First = 0;
    int32_t Last = 0;
};

class TGeneratorFrm : public QDialog {
    Q_OBJECT
public:
    TGeneratorFrm(
        TGeneratorSettings& Settings, const TReplaySeries& Series, TGeneratorRows Rows, QWidget* Parent = nullptr);

    QLabel* RowsLabel;
    QComboBox* KindCombo;
    QComboBox* TypeCombo;
    TSpinField* TickEdit;
    /// One field per parameter of the kind chosen, named after the parameter.
    std::vector<QLineEdit*> ParamEdits;
    TGeneratorPreview* Preview;
    QLabel* ErrorLabel;
    QPushButton* SaveBtn;
    QPushButton* RemoveBtn;

    /// The generator the fields describe, at the first row; none while a field is wrong.
    const std::optional<TGeneratorDefinition>& FieldsGenerator() const { return Generator; }

public slots:
    /// A new kind: its parameters with their defaults (or the first row's, for its own kind).
    void KindComboChange();
    /// Any field: reads the generator anew, redraws the preview, enables "Ok" when it reads.
    void FieldsChange();
    /// "Ok": the generator to every chosen row, the tick to the project; closes with OK.
    void SaveBtnClick();
    /// "Remove": the chosen rows lose their generators; closes with OK.
    void RemoveBtnClick();

private:
    void FillParams(const TGeneratorParams& Params);

    TGeneratorSettings& Settings;
    const TReplaySeries& Series;
    const TGeneratorRows Rows;
    QFormLayout* ParamLayout;
    std::optional<TGeneratorDefinition> Generator;
};

/// Shows the dialog modally over Parent; returns whether the generators changed.
bool ShowGeneratorDialog(
    TGeneratorSettings& Settings, const TReplaySeries& Series, TGeneratorRows Rows, QWidget* Parent);
