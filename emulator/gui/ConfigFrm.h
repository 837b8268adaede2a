#pragma once
// The emulator's configuration dialog: TCP port, slave address, table sizes, the
// gateway flag and the serial port setup, in the frame both programs share, and the
// function codes answered and the device's identification.
#include "common/qt/ConfigFrame.h"
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/EmulatorSettings.h"

class TFunctionsGroup;
class TIdentificationGroup;
class TSpinField;

class TConfigFrm : public TConfigFrame {
    Q_OBJECT
public:
    /// The dialog over the emulator's settings, its memory (which holds the table sizes)
    /// and the gateway port's settings (FormCreate).
    TConfigFrm(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent = nullptr);

    TSpinField* IPPortEdit;
    TSpinField* SlaveAdrEdit;
    TSpinField* NumRegEdit;
    TSpinField* NumBitEdit;
    TFunctionsGroup* FunctionsGroup;
    TIdentificationGroup* IdentificationGroup;

    void FormShow() override;
    void SaveBtnClick() override;
    void COMSetupBtnClick() override;

private:
    TEmulatorSettings& Settings;
    TSlaveMemory& Memory;
};

/// The Config command: shows the dialog modally over Parent; when it ends with "Ok" the
/// register and bit tables take the new counts, keeping the rows that still fit. Returns
/// whether it ended with "Ok" (the tables then need a full refresh).
bool ShowConfigDialog(TEmulatorSettings& Settings, TSlaveMemory& Memory, TComSettings& ComSettings, QWidget* Parent);

/// Sizes both tables to the memory's counts after they changed from OldNumRegisters and
/// OldNumBits: rows below both counts keep values and notes, added rows start at 0.
void ResizeTables(TSlaveMemory& Memory, int32_t OldNumRegisters, int32_t OldNumBits);
