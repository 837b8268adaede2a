#pragma once
// Texts of the windows: translated through the program's catalogue like every other text.
#include "common/base/Translation.h"

#include <QString>

/// The translation of Text as a Qt string.
inline QString QTr(const char* Text)
{
    return QString::fromUtf8(Tr(Text));
}
