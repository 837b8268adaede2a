#pragma once
// The dispatcher's configuration dialog: the front port, the first emulator port and the
// serial gateway, in the frame both programs share.
#include "common/qt/ConfigFrame.h"
#include "dispatcher/core/DispatcherSettings.h"

class TSpinField;

class TConfigFrm : public TConfigFrame {
    Q_OBJECT
public:
    /// The dialog over the dispatcher's settings and the gateway port's settings.
    TConfigFrm(TDispatcherSettings& Settings, TComSettings& ComSettings, QWidget* Parent = nullptr);

    TSpinField* IPPortEdit;
    TSpinField* RedirectIPPortEdit;

    void FormShow() override;
    void SaveBtnClick() override;
    /// The label follows the new serial settings at once.
    void COMSetupBtnClick() override;

private:
    TDispatcherSettings& Settings;
};
