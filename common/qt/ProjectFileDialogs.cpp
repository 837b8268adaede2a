/*
 * Asks for a project file to open or save. Each public function sets up its own dialog, then
 * ChosenFile applies the shared settings, runs it and turns the result into a path or nothing.
 */
#include "common/qt/ProjectFileDialogs.h"

#include "common/qt/QtText.h"

#include <QFileDialog>

namespace {

// Runs the dialog, so the caller must have set its accept and file mode before. An empty
// DefaultSuffix adds nothing to a typed name.
std::optional<std::string> ChosenFile(QFileDialog& Dialog, const char* Name, const QString& DefaultSuffix)
{
    Dialog.setObjectName(Name);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setDefaultSuffix(DefaultSuffix);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return Dialog.selectedFiles().front().toStdString();
}

} // namespace

std::optional<std::string> ChooseProjectToOpen(QWidget* Parent, const QString& Filter, const QString& DefaultSuffix)
{
    QFileDialog dialog(Parent, QTr("Open project"), ".", Filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name that does not exist is refused by the dialog itself.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return ChosenFile(dialog, "OpenDialog", DefaultSuffix);
}

std::optional<std::string> ChooseProjectToSave(
    QWidget* Parent, const QString& Filter, const std::string& Preset, const QString& DefaultSuffix)
{
    QFileDialog dialog(Parent, QTr("Save project"), Preset.empty() ? "." : QText(Preset), Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return ChosenFile(dialog, "SaveDialog", DefaultSuffix);
}
