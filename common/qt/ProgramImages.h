#pragma once
// The programs' own images (data/icons/NAME.svg): compiled into common_qt as a Qt resource,
// so that the build tree and the installed program show the same without files beside them.
#include <QIcon>
#include <QString>

/// Where the image Name ("regsim-run") lies in the resource.
QString ImagePath(const QString& Name);

/// The image Name as an icon, drawn from its SVG at whatever size it is shown.
QIcon ImageIcon(const QString& Name);
