#pragma once
// The dispatcher's configuration dialog: the front port, the first emulator port and the
// serial gateway, the answer for units no row serves and the Modbus/TCP Security
// dialog, in the frame both programs share.
#include "common/qt/ConfigFrame.h"
#include "dispatcher/core/DispatcherSettings.h"

class QComboBox;
class QPushButton;
class TSpinField;

class TConfigFrm : public TConfigFrame {
    Q_OBJECT
public:
    /// The dialog over the dispatcher's settings and the gateway port's settings.
    TConfigFrm(TDispatcherSettings& Settings, TComSettings& ComSettings, QWidget* Parent = nullptr);

    TSpinField* IPPortEdit;
    TSpinField* RedirectIPPortEdit;
    QComboBox* UnknownUnitsBox; ///< items in the order of TUnknownUnitAnswer
    QPushButton* SecurityBtn;

    void FormShow() override;
    void SaveBtnClick() override;
    /// The label follows the new serial settings at once.
    void COMSetupBtnClick() override;
    /// Runs the Modbus/TCP Security dialog on the fields' copy, which "Ok" keeps.
    void SecurityBtnClick();

private:
    TDispatcherSettings& Settings;
    TTlsSettings Security; ///< the security dialog's fields
};
