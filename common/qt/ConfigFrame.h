#pragma once
// The frame both configuration dialogs share: the title "Configuration", the group "COM
// port parameters", the "Ok" button under the groups, and the life of the fields: loaded
// from the settings each time the dialog is shown (FormShow) and copied back only by "Ok"
// (SaveBtnClick). The serial setup takes effect as soon as its own dialog closes with OK,
// whatever this dialog ends with.
#include "common/serial/ComSettings.h"

#include <QDialog>
#include <QSize>

#include <initializer_list>

class QCheckBox;
class QLabel;
class QPushButton;

class TConfigFrame : public QDialog {
    Q_OBJECT
public:
    QCheckBox* GatewayCB;
    QPushButton* COMSetupBtn;
    QLabel* ComPortLabel;
    QPushButton* SaveBtn;

public slots:
    /// Loads every field from the settings and describes the serial settings.
    virtual void FormShow() = 0;
    /// "Ok": copies the fields back and closes with OK.
    virtual void SaveBtnClick() = 0;
    /// Runs the serial port setup.
    virtual void COMSetupBtnClick() = 0;

protected:
    /// The frame over the gateway port's settings, named "ConfigFrm".
    TConfigFrame(TComSettings& ComSettings, QWidget* Parent);
    /// Stacks Above, the serial group, Below and the "Ok" button, with Beside in a second
    /// column when given, and fixes the size at what they need, at least Least.
    void LayOut(std::initializer_list<QWidget*> Above, std::initializer_list<QWidget*> Below, QSize Least,
        std::initializer_list<QWidget*> Beside = {});
    void showEvent(QShowEvent* Event) override;

    TComSettings& ComSettings;

private:
    QWidget* ComGroup;
};
