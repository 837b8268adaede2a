/*
 * Draws a fixed-width black strip with an SVG icon and a vertical title, and opens a web page when
 * clicked. Target holds the page, and the tool tip shows its address, so both change together in
 * SetPage.
 */
#include "common/qt/LogoPanel.h"

#include "common/qt/ProgramImages.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int PanelWidth = 40;
constexpr int Margin = 4;
// 40 - 2 * 4 = 32 pixels square.
constexpr int PictureSize = PanelWidth - 2 * Margin;
}

TLogoPanel::TLogoPanel(const QString& Title, const QString& Image, QUrl Page, QWidget* Parent)
    : QWidget(Parent)
    , Title(Title)
    , Picture(ImagePath(Image))
    , Target(std::move(Page))
{
    setObjectName("Logo");
    setAccessibleName(Title);
    // Reads Target because Page has been moved from by now.
    setToolTip(Target.toString());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Without this a plain child widget would not paint the black window colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

QSize TLogoPanel::sizeHint() const
{
    return { PanelWidth, 200 };
}

void TLogoPanel::SetPage(const QUrl& Page)
{
    Target = Page;
    setToolTip(Target.toString());
}

void TLogoPanel::LogoClick()
{
    QDesktopServices::openUrl(Target);
}

void TLogoPanel::mouseReleaseEvent(QMouseEvent* Event)
{
    // Letting go outside the panel cancels the click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        LogoClick();
}

void TLogoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Picture.render(&painter, QRectF((width() - PictureSize) / 2.0, Margin, PictureSize, PictureSize));
    // The name, upright along the panel.
    QFont font = this->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    painter.setFont(font);
    painter.setPen(QColor(230, 230, 230));
    // The title starts at 32 + 12 = 44, 8 pixels below the icon's end at 36. After the rotation x
    // runs down the panel and y to the left.
    painter.translate(width() / 2.0, PictureSize + 3 * Margin);
    painter.rotate(90);
    const int descent = painter.fontMetrics().descent();
    // Shifts the baseline left to centre the letters: ascent 16 and descent 4 give 8 - 4 = 4.
    painter.drawText(QPointF(0, painter.fontMetrics().ascent() / 2.0 - descent), Title);
}
