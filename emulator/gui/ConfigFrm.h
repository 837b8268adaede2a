#pragma once
// The emulator's configuration dialog: TCP port, slave address, Modbus UDP, table sizes,
// the gateway flag, the serial port setup, the function codes answered, the device's
// identification and the Modbus/TCP Security dialog, in the frame both programs share.
#include "common/qt/ConfigFrame.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/EmulatorSettings.h"
#include "emulator/gui/InputTablesGroup.h"

class QCheckBox;
class QPushButton;
class TEmulatorProject;
class TFunctionsGroup;
class TIdentificationGroup;
class TSpinField;

class TConfigFrm : public TConfigFrame {
    Q_OBJECT
public:
    /// The dialog over the emulator's settings, its memory (which holds the table sizes)
    /// and the gateway port's settings (FormCreate).
    TConfigFrm(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent = nullptr,
        const TSlaveTables* Tables = nullptr);

    TSpinField* IPPortEdit;
    TSpinField* SlaveAdrEdit;
    TSpinField* NumRegEdit;
    TSpinField* NumBitEdit;
    QCheckBox* UdpCB; ///< Modbus UDP on the port's number as well
    QPushButton* SecurityBtn;
    /// The input tables' modes and counts; none without the tables.
    TInputTablesGroup* InputTables = nullptr;
    /// What "Ok" chose for the input tables.
    TInputTablesChoice InputChoice;
    TFunctionsGroup* FunctionsGroup;
    TIdentificationGroup* IdentificationGroup;

    void FormShow() override;
    void SaveBtnClick() override;
    void COMSetupBtnClick() override;
    /// Runs the Modbus/TCP Security dialog on the fields' copy, which "Ok" keeps.
    void SecurityBtnClick();

private:
    TEmulatorSettings& Settings;
    TTlsSettings Security; ///< the security dialog's fields
    TSlaveMemory& Memory;
    const TSlaveTables* Tables;
};

/// The Config command: shows the dialog modally over Parent; when it ends with "Ok" the
/// register and bit tables take the new counts, keeping the rows that still fit. Returns
/// whether it ended with "Ok" (the tables then need a full refresh).
bool ShowConfigDialog(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent);
/// The same with the input tables, which the project then sets as chosen.
bool ShowConfigDialog(TEmulatorSettings& Settings, TEmulatorProject& Project, TSlaveTables& Tables,
    TComSettings& ComSettings, QWidget* Parent);

/// Sizes both tables to the memory's counts after they changed from OldNumRegisters and
/// OldNumBits: rows below both counts keep values and notes, added rows start at 0.
void ResizeTables(TSlaveMemory& Memory, int32_t OldNumRegisters, int32_t OldNumBits);
