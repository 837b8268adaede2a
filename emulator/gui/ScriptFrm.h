#pragma once
// The script window: edits the project's script text and ScriptEnabled. "Ok" checks the
// text and closes, or, with the left Shift key held, test-runs it and stays open, as
// "Test run" does; an error keeps the window open with its text in the status line, a
// mark in the margin at its line and the caret at its token. The window's
// placement comes from and goes to the settings file, section "ScriptFrm".
#include "emulator/core/project/EmulatorSettings.h"
#include "emulator/core/script/ScriptHost.h"
#include "emulator/gui/LeftShiftKey.h"
#include "emulator/gui/ScriptTestRun.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QsciScintilla;

class TScriptFrm : public QDialog {
    Q_OBJECT
public:
    /// The window over the script text and settings; SettingsFile keeps its placement.
    TScriptFrm(TScriptHost& Host, std::string& ScriptText, TEmulatorSettings& Settings, std::string SettingsFile,
        QWidget* Parent = nullptr);
    ~TScriptFrm() override;

    QLabel* StatusPanel;
    QsciScintilla* SourceEditor;
    QCheckBox* ScriptEnableCB;
    QPushButton* SaveBtn;
    QPushButton* TestRunBtn;
    QLabel* CaretLabel;

    /// The margin marker of the line a compile or run error came from.
    static constexpr int ErrorMarker = 0;

public slots:
    /// "Ok": check and close, or with the left Shift key held a test run that keeps the window open.
    void CompileClick();
    /// "Test run": runs the script and keeps the window open.
    void TestRunBtnClick();
    /// Shows the caret's column and line, counted from 0.
    void SourceEditorCursorPositionChanged(int Line, int Index);

public:
    /// Closing other than by "Ok" drops the edits; during a test run it ends the run instead.
    void reject() override;
    /// Stores the placement whenever the window closes.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();
    void Check(bool TestRun);
    void Compile(const std::string& Text);
    void TestRunDone(const TScriptOutcome& Outcome, bool Ended);
    void ShowSucceeded(const TScriptOutcome& Outcome);
    void ShowError(const TScriptOutcome& Outcome);
    void SetRunning(bool Running);

    TScriptHost& Host;
    std::string& ScriptText;
    TEmulatorSettings& Settings;
    const std::string SettingsFile;
    TScriptTestRun TestRun;
    TLeftShiftKey LeftShift;
};
