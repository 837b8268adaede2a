#include "emulator/gui/ScriptFrm.h"

#include "common/qt/ErrorReport.h"
#include "common/qt/HelpFile.h"
#include "common/qt/QtText.h"
#include "emulator/gui/WindowPlacement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>

namespace {

const QSize ClientSize(462, 336);
// The manual's section on this window, in every language.
constexpr char HelpSection[] = "script-window";
constexpr int StatusHeight = 20;
constexpr int EditorFontPixels = 13;
constexpr int GutterWidth = 30;
const QColor Navy(0x00, 0x00, 0x80);
const QColor Blue(0x00, 0x00, 0xFF);
const QColor Green(0x00, 0x80, 0x00);

QLabel* NewLabel(const char* Name)
{
    auto* label = new QLabel;
    label->setObjectName(Name);
    return label;
}

// The editor sizes its styles in points only, so the pixel height is turned into points
// for the screen's resolution.
QFont EditorFont(qreal DotsPerInch)
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // A point is 1/72 inch: at 96 dots per inch 13 pixels become 13 * 72 / 96 = 9.75 points, hence
    // the fractional setter.
    font.setPointSizeF(EditorFontPixels * 72.0 / DotsPerInch);
    return font;
}

// Comments italic navy, numbers navy, strings blue, keywords bold, preprocessor lines
// green, the rest in the window's text colour.
QsciLexerLua* NewLexer(QWidget* Editor)
{
    // The editor is the lexer's parent and deletes it; setLexer does not take ownership.
    auto* lexer = new QsciLexerLua(Editor);
    const QPalette& palette = Editor->palette();
    const QFont font = EditorFont(Editor->logicalDpiY());
    lexer->setDefaultFont(font);
    lexer->setDefaultColor(palette.color(QPalette::Text));
    lexer->setDefaultPaper(palette.color(QPalette::Base));
    // Style -1 means every style, so these calls must come before the per-style ones below, which
    // they would otherwise overwrite.
    lexer->setFont(font, -1);
    lexer->setColor(palette.color(QPalette::Text), -1);
    lexer->setPaper(palette.color(QPalette::Base), -1);
    lexer->setEolFill(false, -1);
    QFont italic = font;
    italic.setItalic(true);
    QFont bold = font;
    bold.setBold(true);
    for (int style : { QsciLexerLua::Comment, QsciLexerLua::LineComment }) {
        lexer->setFont(italic, style);
        lexer->setColor(Navy, style);
    }
    lexer->setColor(Navy, QsciLexerLua::Number);
    for (int style :
        { QsciLexerLua::String, QsciLexerLua::Character, QsciLexerLua::LiteralString, QsciLexerLua::UnclosedString })
        lexer->setColor(Blue, style);
    lexer->setFont(bold, QsciLexerLua::Keyword);
    lexer->setColor(Green, QsciLexerLua::Preprocessor);
    return lexer;
}

} // namespace

TScriptFrm::TScriptFrm(
    TScriptHost& Host, std::string& ScriptText, TEmulatorSettings& Settings, std::string SettingsFile, QWidget* Parent)
    : QDialog(Parent)
    , Host(Host)
    , ScriptText(ScriptText)
    , Settings(Settings)
    , SettingsFile(std::move(SettingsFile))
    , TestRun(Host)
{
    setObjectName("ScriptFrm");
    setWindowTitle(QTr("Script program"));
    setModal(true);
    SetHelpSection(*this, HelpSection);

    StatusPanel = NewLabel("StatusPanel");
    StatusPanel->setFixedHeight(StatusHeight);
    StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    SourceEditor = new QsciScintilla;
    SourceEditor->setObjectName("SourceEditor");
    SourceEditor->setUtf8(true);
    SourceEditor->setLexer(NewLexer(SourceEditor));
    SourceEditor->setMarginType(0, QsciScintilla::NumberMargin);
    SourceEditor->setMarginLineNumbers(0, true);
    SourceEditor->setMarginsFont(EditorFont(SourceEditor->logicalDpiY()));
    SourceEditor->setMarginWidth(0, GutterWidth);
    SourceEditor->setMarginWidth(1, 0);
    SourceEditor->markerDefine(QsciScintilla::RightArrow, ErrorMarker);
    SourceEditor->setMarkerBackgroundColor(Qt::red, ErrorMarker);
    SourceEditor->setMarginMarkerMask(0, 1 << ErrorMarker);
    SourceEditor->setEdgeMode(QsciScintilla::EdgeNone);
    // The horizontal scroll bar only once a line is wider than the window.
    SourceEditor->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1);
    SourceEditor->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, true);

    ScriptEnableCB = new QCheckBox(QTr("Enable"));
    ScriptEnableCB->setObjectName("ScriptEnableCB");
    ScriptEnableCB->setAccessibleName(QTr("Enable"));
    SaveBtn = new QPushButton(QTr("Ok"));
    SaveBtn->setObjectName("SaveBtn");
    SaveBtn->setAccessibleName(QTr("Ok"));
    SaveBtn->setAutoDefault(false);
    TestRunBtn = new QPushButton(QTr("Test run"));
    TestRunBtn->setObjectName("TestRunBtn");
    TestRunBtn->setAccessibleName(QTr("Test run"));
    TestRunBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SaveBtn);
    buttons->addWidget(TestRunBtn);
    CaretLabel = NewLabel("CaretLabel");
    CaretLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* bottom = new QGridLayout;
    bottom->addWidget(ScriptEnableCB, 0, 0, Qt::AlignLeft);
    bottom->addLayout(buttons, 0, 1, Qt::AlignHCenter);
    bottom->addWidget(CaretLabel, 0, 2);
    bottom->setColumnStretch(0, 1);
    bottom->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    bottom->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);
    layout->addWidget(StatusPanel);
    layout->addWidget(SourceEditor, 1);
    layout->addLayout(bottom);
    resize(ClientSize);

    connect(SaveBtn, &QPushButton::clicked, this, &TScriptFrm::CompileClick);
    connect(TestRunBtn, &QPushButton::clicked, this, &TScriptFrm::TestRunBtnClick);
    // A mark stays until the text changes.
    connect(SourceEditor, &QsciScintilla::textChanged, this, [this] { SourceEditor->markerDeleteAll(ErrorMarker); });
    connect(SourceEditor, &QsciScintilla::cursorPositionChanged, this, &TScriptFrm::SourceEditorCursorPositionChanged);

    TFormPlacement placement;
    LoadFormPlacement(this->SettingsFile, ScriptFormSection, CurrentDesktopSize(), placement);
    ApplyPlacement(*this, placement, Parent ? Parent->window() : nullptr);
}

TScriptFrm::~TScriptFrm() = default;

void TScriptFrm::showEvent(QShowEvent* Event)
{
    // Spontaneous show events come from the window system, for example when the window is restored
    // after being minimized. Loading the text again then would discard the edits in progress.
    if (!Event->spontaneous())
        FormShow();
    QDialog::showEvent(Event);
}

void TScriptFrm::FormShow()
{
    SourceEditor->setText(QString::fromStdString(ScriptText));
    // Sets the label directly, as loading the text need not move the caret and so may emit no
    // signal.
    SourceEditorCursorPositionChanged(0, 0);
    ScriptEnableCB->setChecked(Settings.ScriptEnabled);
}

void TScriptFrm::SourceEditorCursorPositionChanged(int Line, int Index)
{
    CaretLabel->setText(QString::fromStdString(Format(Tr("X:%d Y:%d"), Index, Line)));
}

void TScriptFrm::CompileClick()
{
    Check(LeftShift.Held());
}

void TScriptFrm::TestRunBtnClick()
{
    Check(true);
}

void TScriptFrm::Check(bool TestRunAsked)
{
    if (TestRun.Active())
        return;
    const std::string text = SourceEditor->text().toStdString();
    ScriptText = text;
    if (!MoreThanOneLine(text)) {
        accept();
        return;
    }
    Guarded([&] {
        if (!TestRunAsked) {
            Compile(text);
            return;
        }
        SetRunning(true);
        try {
            TestRun.Start(text, [this](const TScriptOutcome& Outcome, bool Ended) { TestRunDone(Outcome, Ended); });
        } catch (...) {
            SetRunning(false);
            StatusPanel->setText(QStringLiteral("error"));
            throw;
        }
    });
}

void TScriptFrm::Compile(const std::string& Text)
{
    const TScriptOutcome outcome = Host.CompileScript(Text);
    if (outcome.Code != TScriptError::None) {
        ShowError(outcome);
        return;
    }
    // The enable setting is taken over before accept closes the window; a failed compile leaves
    // both the setting and the window as they are.
    ShowSucceeded(outcome);
    accept();
}

void TScriptFrm::TestRunDone(const TScriptOutcome& Outcome, bool Ended)
{
    SetRunning(false);
    // Success is tested first, so a script that finished just as its end was asked for still
    // counts as succeeded. Only a failing outcome is put down to the request to end.
    if (Outcome.Code == TScriptError::None)
        ShowSucceeded(Outcome);
    else if (Ended)
        StatusPanel->setText(QTr("Test run ended"));
    else
        ShowError(Outcome);
}

void TScriptFrm::ShowSucceeded(const TScriptOutcome& Outcome)
{
    StatusPanel->setText(QString::fromStdString(Outcome.ResultText));
    // The check box takes effect here, after a successful compile or test run, and not when it is
    // clicked.
    Settings.ScriptEnabled = ScriptEnableCB->isChecked();
}

void TScriptFrm::ShowError(const TScriptOutcome& Outcome)
{
    StatusPanel->setText(QString::fromStdString(ScriptErrorText(Outcome)));
    if (Outcome.Position >= 0) {
        SourceEditor->SendScintilla(QsciScintilla::SCI_GOTOPOS, static_cast<unsigned long>(Outcome.Position));
        int line = 0;
        int index = 0;
        SourceEditor->getCursorPosition(&line, &index);
        SourceEditor->markerDeleteAll(ErrorMarker);
        SourceEditor->markerAdd(line, ErrorMarker);
    }
    SourceEditor->setFocus();
}

void TScriptFrm::SetRunning(bool Running)
{
    // While a test run lasts the text stays as it runs and "Ok" cannot start another.
    SourceEditor->setReadOnly(Running);
    SaveBtn->setEnabled(!Running);
    TestRunBtn->setEnabled(!Running);
    if (Running)
        StatusPanel->setText(QTr("Test run... Esc ends it"));
}

void TScriptFrm::reject()
{
    // Esc and the title bar's close button both arrive here. During a run the first press asks the
    // script to end and keeps the window open; once the outcome has arrived, another press closes
    // it.
    if (TestRun.Active()) {
        TestRun.End();
        return;
    }
    QDialog::reject();
}

void TScriptFrm::done(int Result)
{
    // accept and reject both end in done, so one call covers either way of closing. The placement
    // is read before QDialog::done hides the window.
    Guarded([&] { StoreFormPlacement(SettingsFile, ScriptFormSection, CurrentDesktopSize(), PlacementOf(*this)); });
    QDialog::done(Result);
}
