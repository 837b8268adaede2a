#pragma once
// The black logo panel on the right edge of a main window: the program's icon over its
// name drawn upright; a click opens a web page (LogoClick).
#include <QSvgRenderer>
#include <QUrl>
#include <QWidget>

class TLogoPanel : public QWidget {
    Q_OBJECT
public:
    /// Image (of data/icons) and Title are drawn; Page is what a click opens.
    TLogoPanel(const QString& Title, const QString& Image, QUrl Page, QWidget* Parent = nullptr);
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
    QSvgRenderer Picture;
    QUrl Target;
};
