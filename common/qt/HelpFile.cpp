#include "common/qt/HelpFile.h"

#include "common/base/Errors.h"
#include "common/base/Paths.h"
#include "common/base/Translation.h"
#include "common/qt/ErrorReport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace fs = std::filesystem;

std::string HelpFileName(const std::string& ExeName, const std::string& Language)
{
    return ExeName + "_" + Language + ".html";
}

std::vector<fs::path> HelpFileCandidates(
    const fs::path& ExeDir, const std::string& ExeName, const std::string& Language)
{
    const std::string name = HelpFileName(ExeName, Language);
    return { ExeDir / name, (ExeDir / ".." / "share" / "doc" / ExeName / name).lexically_normal() };
}

namespace {

// The dynamic property of a window that names its section of the manual.
constexpr char HelpSectionProperty[] = "helpSection";

// The section named by the window that Widget belongs to, or by the windows it lies over.
std::string HelpSectionOf(const QWidget* Widget)
{
    for (const QWidget* window = Widget->window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        const QVariant section = window->property(HelpSectionProperty);
        if (section.isValid())
            return section.toString().toStdString();
    }
    return {};
}

} // namespace

void OpenHelpFile(const std::vector<fs::path>& Candidates, const std::string& Section)
{
    std::error_code error;
    for (const auto& path : Candidates)
        if (fs::is_regular_file(path, error)) {
            QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
            if (!Section.empty())
                url.setFragment(QString::fromStdString(Section));
            // Without a browser the desktop only warns on the terminal, which a user of
            // the window never sees; the manual's place is told instead.
            if (!QDesktopServices::openUrl(url))
                throw EFileError(Format(Tr("No browser to show the manual; it is here: %s"), path.c_str()));
            return;
        }
    throw EFileError(Format(Tr("Help file not found: %s"), Candidates.empty() ? "" : Candidates.front().c_str()));
}

void SetHelpSection(QWidget& Window, const char* Section)
{
    Window.setProperty(HelpSectionProperty, QString::fromUtf8(Section));
}

THelpKey::THelpKey(const std::string& Language, QObject* Parent)
    : THelpKey(
        HelpFileCandidates(ExecutableDir(), BaseNameWithoutExt(fs::read_symlink("/proc/self/exe").string()), Language),
        Parent)
{
}

THelpKey::THelpKey(std::vector<fs::path> Candidates, QObject* Parent)
    : QObject(Parent)
    , Paths(std::move(Candidates))
{
    qApp->installEventFilter(this);
}

bool THelpKey::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (key->key() != Qt::Key_F1 || key->isAutoRepeat())
        return false;
    // A key press reaches the filter once for every object it travels through (the window,
    // the focus widget, its parents); it counts once, where a widget first gets it.
    const auto* widget = qobject_cast<QWidget*>(Watched);
    if (!widget || (key == LastKey && key->timestamp() == LastTimestamp))
        return false;
    LastKey = key;
    LastTimestamp = key->timestamp();
    Guarded([&] { OpenHelpFile(Paths, HelpSectionOf(widget)); });
    return false;
}
