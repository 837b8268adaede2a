#pragma once
// The programs' help: one HTML file per language, named "<program>_<language>.html"
// (regsim_ENG.html, regsim_DEU.html), shown in the desktop's browser. F1 anywhere in the
// application opens it, at the section of the window it was pressed in when that window
// names one; the key is passed on unchanged.
#include <QObject>

class QWidget;

#include <filesystem>
#include <string>
#include <vector>

/// "<ExeName>_<Language>.html".
std::string HelpFileName(const std::string& ExeName, const std::string& Language);

/// Where the help file is looked for, in order: beside the executable, then the installed
/// data folder <ExeDir>/../share/doc/<ExeName>/.
std::vector<std::filesystem::path> HelpFileCandidates(
    const std::filesystem::path& ExeDir, const std::string& ExeName, const std::string& Language);

/// Opens the first candidate that exists in the desktop's browser, at Section (an anchor
/// of the manual) when one is given; throws EFileError naming the path looked for when
/// none exists, and naming the file when no browser can be started.
void OpenHelpFile(const std::vector<std::filesystem::path>& Candidates, const std::string& Section = {});

/// Makes F1 within Window open the manual at Section (the window's help context).
void SetHelpSection(QWidget& Window, const char* Section);

/// Opens the help on every F1 key press of the application (ApplicationEventsMessage).
class THelpKey : public QObject {
    Q_OBJECT
public:
    /// The running executable's help in Language; installs itself on the application.
    THelpKey(const std::string& Language, QObject* Parent = nullptr);
    /// F1 opens the first of Candidates that exists; installs itself on the application.
    explicit THelpKey(std::vector<std::filesystem::path> Candidates, QObject* Parent = nullptr);
    /// The candidates F1 opens.
    const std::vector<std::filesystem::path>& Candidates() const { return Paths; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::vector<std::filesystem::path> Paths;
    const QEvent* LastKey = nullptr;
    quint64 LastTimestamp = 0;
};
