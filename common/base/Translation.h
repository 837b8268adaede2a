#pragma once
// Every user-visible text passes through the program's message catalogue
// (text domain "regsim" or "regrelay") before its placeholders are filled.
#include <string>

/// Makes Domain the default text domain, bound to the catalogues in locale/ beside the
/// executable (or ../share/locale when installed), and returns the language code: the
/// translation of "ENG".
std::string SetupTranslation(const char* Domain);

/// Binds Domain to the catalogues in LocaleDir and makes it the default domain.
void SetupTranslationFrom(const char* Domain, const std::string& LocaleDir);

/// Marks a text for the catalogue where it is translated later, through a variable.
#define N_(Text) Text

/// The translation of Text in the default domain; Text itself when untranslated.
const char* Tr(const char* Text);

/// printf-style formatting of an already translated format.
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));
