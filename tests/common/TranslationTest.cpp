/*
 * Switches the process to German and then to English through environment variables and compares
 * translated strings under each; number formatting is checked under German, where it must keep its
 * point.
 */
#include "common/base/Translation.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

TEST(Translation, GermanCatalogueTranslatesTheLanguageCode)
{
    setenv("LANGUAGE", "de", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    SetupTranslationFrom("regsim", REGSIM_LOCALE_DIR);
    EXPECT_STREQ(Tr("ENG"), "DEU");
    EXPECT_STREQ(Tr("Emulator running"), "Emulator läuft");
    // Numbers keep "." whatever the language.
    EXPECT_EQ(Format("%.1f", 1.5), "1.5");

    setenv("LANGUAGE", "en", 1);
    SetupTranslationFrom("regsim", REGSIM_LOCALE_DIR);
    EXPECT_STREQ(Tr("ENG"), "ENG");
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
}
