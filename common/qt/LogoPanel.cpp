/*
 * Paints a fixed-width black strip with two columns of small cells and the title turned to read
 * downwards, and opens a web page when clicked. The page lives in Target alone, which the tooltip
 * repeats, so SetPage updates both. The title is fixed at construction.
 */
#include "common/qt/LogoPanel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int PanelWidth = 40;
constexpr int CellSize = 6;
constexpr int CellGap = 2;
}

TLogoPanel::TLogoPanel(const QString& Title, QUrl Page, QWidget* Parent)
    : QWidget(Parent)
    , Title(Title)
    , Target(std::move(Page))
{
    setObjectName("Logo");
    setAccessibleName(Title);
    setToolTip(Target.toString());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // black set below would not show.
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
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // dragging off the panel before letting go cancels the click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        LogoClick();
}

void TLogoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A column of register cells, some set, like a memory dump.
    const int left = (width() - 2 * CellSize - CellGap) / 2;
    int top = 8;
    static constexpr bool Set[] = { true, false, true, true, false, true, false, false, true, true };
    for (bool set : Set) {
        for (int col = 0; col < 2; ++col) {
            // The right cell is the inverse of the left one, so each row has exactly one lit cell.
            const bool lit = col == 0 ? set : !set;
            painter.fillRect(QRect(left + col * (CellSize + CellGap), top, CellSize, CellSize),
                lit ? QColor(60, 200, 90) : QColor(40, 60, 45));
        }
        top += CellSize + CellGap;
    }
    // The name, upright along the panel.
    QFont font = this->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    painter.setFont(font);
    painter.setPen(QColor(230, 230, 230));
    // Ten rows of 8 pixels from 8 leave top at 88, so the title starts at y = 96. Moving the
    // origin before rotating keeps these in widget coordinates; afterwards x runs down the panel
    // and y to the left.
    painter.translate(width() / 2.0, top + 8);
    painter.rotate(90);
    const int descent = painter.fontMetrics().descent();
    painter.drawText(QPointF(0, painter.fontMetrics().ascent() / 2.0 - descent), Title);
}
