/*
 * Connects the program to gettext and formats translated text. SetupTranslation picks a catalogue
 * folder and hands it to SetupTranslationFrom; until one of them has run, Tr has no domain of the
 * program's own to search.
 */
#include "common/base/Translation.h"

#include "common/base/Paths.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <libintl.h>

void SetupTranslationFrom(const char* Domain, const std::string& LocaleDir)
{
    std::setlocale(LC_ALL, "");
    // Numbers are written and read with "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    bindtextdomain(Domain, LocaleDir.c_str());
    bind_textdomain_codeset(Domain, "UTF-8");
    textdomain(Domain);
}

std::string SetupTranslation(const char* Domain)
{
    namespace fs = std::filesystem;
    const fs::path exeDir = ExecutableDir();
    fs::path localeDir = exeDir / "locale";
    if (!fs::is_directory(localeDir))
        localeDir = exeDir / ".." / "locale";
    if (!fs::is_directory(localeDir))
        localeDir = exeDir / ".." / "share" / "locale";
    SetupTranslationFrom(Domain, localeDir.string());
    // Must follow the binding above, since Tr searches the default domain; without a catalogue
    // this gives "ENG" itself.
    return Tr("ENG");
}

const char* Tr(const char* Text)
{
    return gettext(Text);
}

std::string Format(const char* Fmt, ...)
{
    va_list args;
    va_start(args, Fmt);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures. It uses up copy, because a va_list can be walked once and args is
    // needed for the second pass.
    const int size = std::vsnprintf(nullptr, 0, Fmt, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, Fmt, args);
    va_end(args);
    return text;
}
