/*
 * Edits a set of TLS settings in a modal dialog. The constructor fills the fields from the
 * caller's Settings, which the dialog holds by reference. OkBtnClick checks the roles first and
 * only then writes every field back, so a rejected or closed dialog leaves the settings as they
 * were.
 */
#include "common/qt/SecurityDialog.h"

#include "common/qt/DialogFields.h"
#include "common/qt/QtText.h"
#include "common/qt/SpinField.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QLineEdit* NewFileEdit(const char* Name, const char* Caption, const char* Hint)
{
    return NamedField(new QLineEdit, Name, Caption, Hint);
}

// The lines of Text that hold more than blanks, trimmed.
std::vector<std::string> RoleLines(const QString& Text)
{
    std::vector<std::string> lines;
    // Blank lines vanish here, so "viewer=1-4@0-999", an empty line and a line of spaces give one
    // role.
    for (const QString& line : Text.split('\n'))
        if (!line.trimmed().isEmpty())
            lines.push_back(line.trimmed().toStdString());
    return lines;
}

} // namespace

// Settings is kept by reference and must outlive the dialog; CheckRoles is the dialog's own copy.
TSecurityFrm::TSecurityFrm(TTlsSettings& Settings, TRoleCheck CheckRoles, QWidget* Parent)
    : QDialog(Parent)
    , Settings(Settings)
    , CheckRoles(std::move(CheckRoles))
{
    setObjectName("SecurityFrm");
    setWindowTitle(QTr("Modbus/TCP Security"));
    TlsEnabledCB = NamedField(new QCheckBox(QTr("Serve Modbus/TCP Security (TLS)")), "TlsEnabledCB",
        N_("Serve Modbus/TCP Security (TLS)"), N_("Masters need a certificate that the CA signed"));
    TlsPortEdit = NamedField(new TSpinField(0, 65535), "TlsPortEdit", N_("TLS port"), N_("Default port is 802"));
    CertificateEdit = NewFileEdit("CertificateEdit", N_("Certificate file"), N_("This server's certificate (PEM)"));
    KeyEdit = NewFileEdit("KeyEdit", N_("Private key file"), N_("Its private key (PEM), readable by its owner alone"));
    CaEdit = NewFileEdit("CaEdit", N_("CA file"), N_("The CA that signs the masters' certificates (PEM)"));
    RolesMemo = NamedField(new QPlainTextEdit, "RolesMemo", N_("Roles"),
        N_("One role a line: NAME=FUNCTIONS@ADDRESSES, e.g. viewer=1-4@0-999;6@100"));
    OkBtn = new QPushButton(QTr("Ok"));
    OkBtn->setObjectName("OkBtn");
    // Enter in a one-line field presses this button; in the roles box it starts a new line.
    OkBtn->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(TlsEnabledCB);
    form->addRow(CaptionFor(TlsPortEdit, N_("TLS port")), TlsPortEdit);
    form->addRow(CaptionFor(CertificateEdit, N_("Certificate file")), CertificateEdit);
    form->addRow(CaptionFor(KeyEdit, N_("Private key file")), KeyEdit);
    form->addRow(CaptionFor(CaEdit, N_("CA file")), CaEdit);
    form->addRow(CaptionFor(RolesMemo, N_("Roles")), RolesMemo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkBtn, 0, Qt::AlignHCenter);
    setMinimumWidth(460);

    // From here the fields hold copies, and edits stay in them until Ok.
    TlsEnabledCB->setChecked(Settings.Enabled);
    TlsPortEdit->setValue(Settings.Port);
    CertificateEdit->setText(QText(Settings.Files.Certificate));
    KeyEdit->setText(QText(Settings.Files.Key));
    CaEdit->setText(QText(Settings.Files.Ca));
    QStringList roles;
    for (const std::string& role : Settings.Roles)
        roles << QText(role);
    // One role a line, the form that RoleLines splits again on Ok.
    RolesMemo->setPlainText(roles.join('\n'));
    connect(OkBtn, &QPushButton::clicked, this, &TSecurityFrm::OkBtnClick);
}

// Everything that can be refused is checked before the first assignment, so Settings never ends up
// half updated.
void TSecurityFrm::OkBtnClick()
{
    // Takes over a port still being typed, so that value() below returns it.
    TlsPortEdit->interpretText();
    std::vector<std::string> roles = RoleLines(RolesMemo->toPlainText());
    try {
        CheckRoles(roles);
    } catch (const std::runtime_error& error) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(error.what()));
        return;
    }
    Settings.Enabled = TlsEnabledCB->isChecked();
    Settings.Port = TlsPortEdit->value();
    // The order certificate, key, CA has to match the members of Files. Blanks around a path are
    // cut off, and an empty field gives an empty path.
    Settings.Files = { CertificateEdit->text().trimmed().toStdString(), KeyEdit->text().trimmed().toStdString(),
        CaEdit->text().trimmed().toStdString() };
    // The trimmed lines that passed the check are stored, not the raw text.
    Settings.Roles = std::move(roles);
    accept();
}

bool ShowSecurityDialog(TTlsSettings& Settings, const TRoleCheck& CheckRoles, QWidget* Parent)
{
    // The dialog writes straight into Settings, so the result only tells the caller whether they
    // were taken over. Escape or closing the window gives false.
    TSecurityFrm dialog(Settings, CheckRoles, Parent);
    return dialog.exec() == QDialog::Accepted;
}
