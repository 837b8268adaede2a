#pragma once
// Which of the programs' own images (the resource's ":/icons/") an icon or a widget shows:
// each image is drawn straight from its SVG and compared pixel by pixel.
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

/// The side at which icons are compared, a tool bar's.
constexpr int ComparedSide = 24;

/// The file name ("regsim-run.svg") of the resource image Icon shows, or "" when it shows
/// none of them (a style's pixmap, no image at all).
inline QString ImageShownBy(const QIcon& Icon)
{
    const QImage shown
        = Icon.pixmap(QSize(ComparedSide, ComparedSide)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const QString& name : QDir(":/icons").entryList()) {
        QSvgRenderer renderer(":/icons/" + name);
        if (!renderer.isValid())
            continue;
        QImage drawn(ComparedSide, ComparedSide, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        renderer.render(&painter);
        painter.end();
        if (drawn == shown)
            return name;
    }
    return {};
}

/// How many pixels of a grab of Widget have exactly Colour.
inline int PixelsOf(QWidget& Widget, QColor Colour)
{
    const QImage image = Widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == Colour;
    return count;
}
