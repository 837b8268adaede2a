#pragma once
// The Modbus/TCP Security dialog of both configuration dialogs: whether the secured port
// listens, its port, the three files it reads and the role table, one "NAME=RULES" line
// per role. "Ok" copies the fields back, once the roles pass the caller's check; a role
// that does not keeps the dialog open and says why.
#include "common/net/TlsSettings.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TSpinField;

/// Throws a std::runtime_error saying why when Roles cannot be used.
using TRoleCheck = std::function<void(const std::vector<std::string>& Roles)>;

class TSecurityFrm : public QDialog {
    Q_OBJECT
public:
    /// The dialog over Settings, named "SecurityFrm".
    TSecurityFrm(TTlsSettings& Settings, TRoleCheck CheckRoles, QWidget* Parent = nullptr);

    QCheckBox* TlsEnabledCB;
    TSpinField* TlsPortEdit;
    QLineEdit* CertificateEdit;
    QLineEdit* KeyEdit;
    QLineEdit* CaEdit;
    QPlainTextEdit* RolesMemo;
    QPushButton* OkBtn;

public slots:
    /// Copies the fields back and closes with OK, unless the roles fail their check.
    void OkBtnClick();

private:
    TTlsSettings& Settings;
    const TRoleCheck CheckRoles;
};

/// Shows the dialog modally over Parent; whether it ended with "Ok".
bool ShowSecurityDialog(TTlsSettings& Settings, const TRoleCheck& CheckRoles, QWidget* Parent);
