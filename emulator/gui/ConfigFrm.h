#pragma once
// The emulator's configuration dialog: TCP port, slave address, table sizes, the
// gateway flag and the serial port setup. The fields are loaded from the settings each
// time the dialog is shown and copied back only by "Ok"; the serial setup takes effect
// as soon as its own dialog closes with OK, whatever this dialog ends with.
#include "common/serial/ComSettings.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/EmulatorSettings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TSpinField;

class TConfigFrm : public QDialog {
    Q_OBJECT
public:
    /// The dialog over the emulator's settings, its memory (which holds the table sizes)
    /// and the gateway port's settings (FormCreate).
    TConfigFrm(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent = nullptr);

    TSpinField* IPPortEdit;
    TSpinField* SlaveAdrEdit;
    QCheckBox* GatewayCB;
    QPushButton* COMSetupBtn;
    QLabel* ComPortLabel;
    TSpinField* NumRegEdit;
    TSpinField* NumBitEdit;
    QPushButton* SaveBtn;

public slots:
    /// Loads every field from the settings and describes the serial settings.
    void FormShow();
    /// "Ok": copies the fields back and closes with OK.
    void SaveBtnClick();
    /// Runs the serial port setup.
    void COMSetupBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TEmulatorSettings& Settings;
    TSlaveMemory& Memory;
    TComSettings& ComSettings;
};

/// The Config command: shows the dialog modally over Parent; when it ends with "Ok" the
/// register and bit tables take the new counts, keeping the rows that still fit. Returns
/// whether it ended with "Ok" (the tables then need a full refresh).
bool ShowConfigDialog(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent);

/// Sizes both tables to the memory's counts after they changed from OldNumRegisters and
/// OldNumBits: rows below both counts keep values and notes, added rows start at 0.
void ResizeTables(TSlaveMemory& Memory, int32_t OldNumRegisters, int32_t OldNumBits);
