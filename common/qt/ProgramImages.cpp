/*
 * Builds resource paths: "regsim-run" becomes ":/icons/regsim-run.svg".
 */
#include "common/qt/ProgramImages.h"

QString ImagePath(const QString& Name)
{
    return ":/icons/" + Name + ".svg";
}

QIcon ImageIcon(const QString& Name)
{
    return QIcon(ImagePath(Name));
}
