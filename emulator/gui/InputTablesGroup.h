#pragma once
// The configuration dialog's group for the input tables: what function 4 and function 2
// read, and how many rows tables of their own have.
#include "emulator/core/memory/InputTables.h"

#include <QGroupBox>

class QComboBox;
class TSpinField;

/// The modes and counts as the dialog sets them.
struct TInputTablesChoice {
    TInputRegisterMode Registers = TInputRegisterMode::Zeros;
    int32_t NumInputRegisters = 0;
    TDiscreteInputMode Bits = TDiscreteInputMode::Coils;
    int32_t NumDiscreteInputs = 0;
};

class TInputTablesGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TInputTablesGroup(QWidget* Parent = nullptr);

    QComboBox* InputRegistersCB;
    TSpinField* NumInputRegEdit;
    QComboBox* DiscreteInputsCB;
    TSpinField* NumDiscreteEdit;

    /// The fields from the tables (FormShow).
    void Load(const TSlaveTables& Tables);
    /// What the fields say, counts corrected into their range.
    TInputTablesChoice Choice() const;

private:
    /// A count is asked for only where a table of its own has one.
    void EnableCounts();
};
