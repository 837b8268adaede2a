#pragma once
// The test settings dialog: response delay, faults, wire faults, word order, traffic
// capture and RTU over TCP. Like the configuration dialog it loads its fields from the settings each time
// it is shown and copies them back only by "Ok"; a field whose text cannot be read keeps
// the dialog open with that field chosen and the reason shown.
#include "emulator/core/memory/SlaveMemory.h"
#include "emulator/core/project/EmulatorSettings.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class TSpinField;

class TSimulationFrm : public QDialog {
    Q_OBJECT
public:
    /// The dialog over the test settings and the memory, which holds the word order (FormCreate).
    TSimulationFrm(TSimulationSettings& Settings, TSlaveMemory& Memory, QWidget* Parent = nullptr);

    TSpinField* DelayEdit;
    TSpinField* JitterEdit;
    QDoubleSpinBox* NoAnswerEdit;
    QComboBox* ExceptionCodeCombo;
    QLineEdit* ExceptionFunctionsEdit;
    QLineEdit* ExceptionAddressesEdit;
    TSpinField* CloseEveryEdit;
    /// The share of each wire fault, by TWireFault (objectName "WireFaultEdit" + its key).
    std::array<QDoubleSpinBox*, WireFaultCount> WireFaultEdits;
    TSpinField* PiecePauseEdit;
    QComboBox* ByteOrderCombo;
    QCheckBox* CaptureCB;
    QLineEdit* CaptureFileEdit;
    QPushButton* CaptureFileBtn;
    TSpinField* CaptureLimitEdit;
    TSpinField* RtuPortEdit;
    QPushButton* SaveBtn;

public slots:
    /// Loads every field from the settings.
    void FormShow();
    /// "Ok": copies the fields back and closes with OK, unless a field cannot be read.
    void SaveBtnClick();
    /// Picks the capture file.
    void CaptureFileBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TSimulationSettings& Settings;
    TSlaveMemory& Memory;
};

/// The Simulation command: shows the dialog modally over Parent; returns whether it ended
/// with "Ok" (the register views then need a refresh, the word order may have changed).
bool ShowSimulationDialog(TSimulationSettings& Settings, TSlaveMemory& Memory, QWidget* Parent);

/// Asks for a capture file, proposing Current; empty when cancelled.
std::string AskCaptureFile(QWidget* Parent, const std::string& Current);
