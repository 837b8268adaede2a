/*
 * Checks the text form of served function sets and two project file sections: the function list
 * and the device identity. Text is parsed into a set and written back, while sections go through
 * an in-memory ini object whose whole text is compared. Both section writers stay silent for
 * default content in a fresh file, but update keys that already exist.
 */
#include "emulator/core/project/ServedFunctions.h"
#include "common/base/Errors.h"
#include "emulator/core/project/IdentificationSection.h"
#include "modbus/wire/ModbusConsts.h"

#include <gtest/gtest.h>

TEST(ServedFunctions, ListsReadBackAsRuns)
{
    struct TCase {
        const char* Text;
        const char* Written;
    };
    for (const TCase& c : std::vector<TCase> {
             { "1-6,15,16", "1-6,15,16" },
             { " 3 , 16,22,23 ", "3,16,22,23" },
             { "16,3", "3,16" },
             { "1-127", "1-127" },
             // A code without an answer is kept, so that the project saves what it listed.
             { "9,7-8", "7-9" },
             { "", "" },
         }) {
        // Writing gives ascending order with neighbours joined, so "9,7-8" becomes "7-9". Parsing
        // that result again must give the same set.
        const TFunctionSet set = ParseFunctionSet(c.Text);
        EXPECT_EQ(FunctionSetText(set), c.Written) << c.Text;
        EXPECT_EQ(ParseFunctionSet(FunctionSetText(set)), set) << c.Text;
    }
    EXPECT_EQ(ParseFunctionSet("1-6,15,16"), TFunctionSet::Classic());
    EXPECT_EQ(ParseFunctionSet("1-8,11,12,15-17,20-24,43"), TFunctionSet::Every());
    // Codes run from 1 to 127, so "0" and "128" are the nearest refused numbers; reversed or open
    // runs and hex are refused too.
    for (const char* bad : { "0", "128", "3-1", "3,a", "-5", "1-", "0x10", "200" })
        EXPECT_THROW(ParseFunctionSet(bad), EConvertError) << bad;
}

TEST(ServedFunctions, TheClassicSetIsWrittenOnlyWhereTheKeyWasAlready)
{
    TIniFile fresh("/nonexistent/fresh.RSIM");
    EXPECT_EQ(ReadServedFunctions(fresh, "Project"), TFunctionSet::Classic());
    WriteServedFunctions(fresh, "Project", TFunctionSet::Classic());
    WriteIdentificationSection(fresh, {});
    EXPECT_EQ(fresh.Text(), "");

    TFunctionSet wider = TFunctionSet::Classic();
    // One code beyond the classic set is enough to create the key; the next write then finds it
    // there and must replace it, or the file would still list 22.
    wider.Add(FcMaskWriteRegister);
    WriteServedFunctions(fresh, "Project", wider);
    EXPECT_EQ(fresh.Text(), "[Project]\r\nFunctions=1-6,15,16,22\r\n");
    WriteServedFunctions(fresh, "Project", TFunctionSet::Classic());
    EXPECT_EQ(fresh.Text(), "[Project]\r\nFunctions=1-6,15,16\r\n");
}

TEST(IdentificationSection, ReadsBackWhatItWrites)
{
    // The semicolon and quotes in ModelName must come back unescaped, and object 255 must survive
    // with an empty value.
    const TDeviceIdentity identity { .VendorName = "Acme",
        .ProductCode = "P-1",
        .MajorMinorRevision = "2.4",
        .ModelName = "Tank; \"T1\"",
        .Extended = { { 128, "first" }, { 255, "" } } };
    TIniFile ini("/nonexistent/id.RSIM");
    WriteIdentificationSection(ini, identity);
    EXPECT_EQ(ReadIdentificationSection(ini), identity);
    EXPECT_EQ(ini.Text(),
        "[Identification]\r\nVendorName=Acme\r\nProductCode=P-1\r\nMajorMinorRevision=2.4\r\nVendorUrl=\r\n"
        "ProductName=\r\nModelName=Tank; \"T1\"\r\nUserApplicationName=\r\nObject128=first\r\nObject255=\r\n");

    // Emptied, the section keeps its keys with nothing in them.
    WriteIdentificationSection(ini, { .Extended = { { 128, "" } } });
    EXPECT_EQ(ReadIdentificationSection(ini).VendorName, "");
}
