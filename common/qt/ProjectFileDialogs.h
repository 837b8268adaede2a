#pragma once
// The main windows' "Open project" and "Save project" dialogs: Qt's own dialog, the same
// on every desktop, named so that tests and screen readers find it.
#include <QString>

#include <optional>
#include <string>

class QWidget;

/// "OpenDialog": an existing file of Filter, starting in the working folder; the file
/// chosen, or none when the dialog was cancelled.
std::optional<std::string> ChooseProjectToOpen(
    QWidget* Parent, const QString& Filter, const QString& DefaultSuffix = {});
/// "SaveDialog": a file of Filter, preset to Preset or, when it is empty, the working
/// folder; the file chosen, or none when the dialog was cancelled.
std::optional<std::string> ChooseProjectToSave(
    QWidget* Parent, const QString& Filter, const std::string& Preset, const QString& DefaultSuffix = {});
