#pragma once
// Window texts: looked up in the program's catalogue, then handed to Qt as UTF-8.
#include "common/base/Translation.h"

#include <QString>

/// The translation of Text as a QString.
inline QString QTr(const char* Text)
{
    return QString::fromUtf8(Tr(Text));
}

/// A std::string (UTF-8) as a QString.
inline QString QText(const std::string& Text)
{
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}
