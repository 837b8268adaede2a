#pragma once
// The group "COM port parameters" of both configuration dialogs: the gateway switch, the
// button that opens the serial setup and, under them, the label that describes the port.
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

struct TComPortGroup {
    QGroupBox* Group;
    QCheckBox* GatewayCB; ///< "Enabled"
    QPushButton* COMSetupBtn; ///< hint "COM port setup"
    QLabel* ComPortLabel; ///< the serial settings as text
};

/// The group with its three controls, owned by Parent.
TComPortGroup MakeComPortGroup(QWidget* Parent);
