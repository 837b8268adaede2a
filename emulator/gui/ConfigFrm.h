#pragma once
// The emulator's configuration dialog: TCP port, slave address, table sizes, the
// gateway flag and the serial port setup, in the frame both programs share.
#include "common/qt/ConfigFrame.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/EmulatorSettings.h"
#include "emulator/gui/InputTablesGroup.h"

class TEmulatorProject;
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
    /// The input tables' modes and counts; none without the tables.
    TInputTablesGroup* InputTables = nullptr;
    /// What "Ok" chose for the input tables.
    TInputTablesChoice InputChoice;

    void FormShow() override;
    void SaveBtnClick() override;
    void COMSetupBtnClick() override;

private:
    TEmulatorSettings& Settings;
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
