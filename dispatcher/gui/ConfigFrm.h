#pragma once
// The dispatcher's configuration dialog: the front port, the first emulator port and the
// serial gateway. The fields are loaded from the settings each time the dialog is shown
// and copied back only by "Ok"; the serial setup takes effect as soon as its own dialog
// closes with OK, whatever this dialog ends with.
#include "common/serial/ComSettings.h"
#include "dispatcher/core/DispatcherSettings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TSpinField;

class TConfigFrm : public QDialog {
    Q_OBJECT
public:
    /// The dialog over the dispatcher's settings and the gateway port's settings.
    TConfigFrm(TDispatcherSettings& Settings, TComSettings& ComSettings, QWidget* Parent = nullptr);

    TSpinField* IPPortEdit;
    TSpinField* RedirectIPPortEdit;
    QCheckBox* GatewayCB;
    QPushButton* COMSetupBtn;
    QLabel* ComPortLabel;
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
    TDispatcherSettings& Settings;
    TComSettings& ComSettings;
};
