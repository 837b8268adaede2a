#pragma once
// The black logo panel on the right edge of a main window: the program's name drawn
// upright over a small register motif; a click opens a web page (LogoClick).
#include <QUrl>
#include <QWidget>

class TLogoPanel : public QWidget {
    Q_OBJECT
public:
    /// Title is drawn; Page is what a click opens.
    TLogoPanel(const QString& Title, QUrl Page, QWidget* Parent = nullptr);
    QSize sizeHint() const override;
    /// The page a click opens.
    const QUrl& Page() const { return Target; }
    /// Makes Page what a click opens.
    void SetPage(const QUrl& Page);

public slots:
    /// Opens the page in the desktop's browser.
    void LogoClick();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QString Title;
    QUrl Target;
};
