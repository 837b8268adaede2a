#pragma once
// The serial port setup of both programs: seven drop-down lists over the gateway's port
// settings. The Port list offers the machine's serial devices and can be typed into, so
// a pseudo-terminal or any other path can be given; a current port that the machine
// does not list is shown as typed text and kept by OK.
#include "common/serial/ComSettings.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QPushButton;

class TComSetupFrm : public QDialog {
    Q_OBJECT
public:
    /// The dialog over Settings, offering Ports (sorted) in the Port list.
    TComSetupFrm(const TComSettings& Settings, const std::vector<std::string>& Ports, QWidget* Parent = nullptr);

    /// Writes the seven chosen values into Settings; CustomBaudRate stays, and so do the
    /// line-control fields when the flow control is "Custom".
    void ApplyTo(TComSettings& Settings) const;

    QComboBox* PortCombo;
    QComboBox* BaudRateCombo;
    QComboBox* DataBitsCombo;
    QComboBox* StopBitsCombo;
    QComboBox* ParityCombo;
    QComboBox* FlowControlCombo;
    QComboBox* ModeCombo; ///< RTU or ASCII framing
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};

/// Runs the setup dialog modally over Parent; on OK the chosen values replace those of
/// Settings all at once. Returns whether it ended with OK.
bool ShowComSetupDialog(TComSettings& Settings, QWidget* Parent);
