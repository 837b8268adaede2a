/*
 * Checks the text helpers that turn free text into YAML scalars, Base64, DNS labels, config map
 * keys and unique names. Most cases are pairs of input and exact output run through one loop, with
 * the input printed on a mismatch. Unique names differ, as each call depends on the ones before.
 */
#include "deploy/plant/core/KubernetesNames.h"
#include "deploy/plant/core/YamlText.h"

#include <gtest/gtest.h>

namespace {

struct TTextCase {
    const char* Text;
    const char* Expected;
};

TEST(PlantTextTest, ScalarsStayPlainOnlyWhereNoReaderCouldTakeThemForAnythingElse)
{
    for (const TTextCase& c : std::vector<TTextCase> {
             { "relay-unit-1", "relay-unit-1" },
             { "/projects/boiler.RSIM", "/projects/boiler.RSIM" },
             { "1", "\"1\"" },
             { "502", "\"502\"" },
             { "1e3", "\"1e3\"" },
             { ".inf", "\".inf\"" },
             { "yes", "\"yes\"" },
             { "Off", "\"Off\"" },
             { "NULL", "\"NULL\"" },
             { "", "\"\"" },
             { "localhost/regsim:1.6.0", "\"localhost/regsim:1.6.0\"" },
             { "a #b", "\"a #b\"" },
             { "say \"hi\"\\", "\"say \\\"hi\\\"\\\\\"" },
             { "tab\there\r\n", "\"tab\\u0009here\\u000D\\u000A\"" },
             { "Kessel Süd", "\"Kessel Süd\"" },
         })
        EXPECT_EQ(YamlScalar(c.Text), c.Expected) << c.Text;
}

TEST(PlantTextTest, Base64OfEveryPaddingAndOfHighBytes)
{
    // The high bytes would come out wrong if a signed char were widened with its sign.
    for (const TTextCase& c : std::vector<TTextCase> { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
             { "foob", "Zm9vYg==" }, { "\xFF\xFE\x80", "//6A" }, { "\r\n", "DQo=" } })
        EXPECT_EQ(Base64(c.Text), c.Expected) << c.Text;
}

TEST(PlantTextTest, DnsLabelsFromFileNames)
{
    // With the limit of 16, "abcdefghijklmno-p" is cut after its dash, which is then dropped,
    // leaving 15. The two bytes of "ü" give one dash here, but two underscores in ConfigMapKey.
    for (const TTextCase& c : std::vector<TTextCase> {
             { "relay", "relay" },
             { "Boiler House 2", "boiler-house-2" },
             { "__pump__", "pump" },
             { "3-tanks", "tanks" },
             { "Kessel Süd", "kessel-s-d" },
             { "123", "fallback" },
             { "", "fallback" },
             { "abcdefghij-klmnopq", "abcdefghij-klmno" },
             { "abcdefghijklmno-p", "abcdefghijklmno" },
         })
        EXPECT_EQ(DnsLabel(c.Text, 16, "fallback"), c.Expected) << c.Text;
    EXPECT_EQ(ConfigMapKey("Kessel Süd.RSIM-R"), "Kessel_S__d.RSIM-R");
}

TEST(PlantTextTest, UniqueNamesCountOnFromTwo)
{
    // Each result is added to this set by the call, which is why the same name counts on.
    std::set<std::string> taken;
    EXPECT_EQ(UniqueName("relay-unit-1", taken), "relay-unit-1");
    EXPECT_EQ(UniqueName("relay-unit-1", taken), "relay-unit-1-2");
    EXPECT_EQ(UniqueName("relay-unit-1", taken), "relay-unit-1-3");
    EXPECT_EQ(UniqueName("relay-unit-2", taken), "relay-unit-2");
}

} // namespace
