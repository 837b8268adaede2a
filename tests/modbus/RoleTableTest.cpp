// The role table: which requests of a secured master its role lets through, and which
// rule texts it refuses.
#include "modbus/wire/RoleTable.h"

#include "common/base/Errors.h"
#include "modbus/ModbusTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// writer may do anything on 100 to 199 and read everywhere; reader reads 0 to 9 and 20.
const TRoleTable Table = ParseRoleTable({ "writer=1-4;5,6,15,16,22,23@100-199", "reader = 3 @ 0-9,20", "id=17,43" });

// One request and whether the table above lets it through. Frame is the whole TCP frame, header
// included, as Allows takes it.
struct TRoleCase {
    const char* Name;
    const char* Role;
    const char* Frame; ///< tid pid len unit fc data
    bool Allowed;
};

class RoleTableTest : public ::testing::TestWithParam<TRoleCase> { };

TEST_P(RoleTableTest, AllowsWhatOneRuleHoldsWhole)
{
    EXPECT_EQ(Table.Allows(GetParam().Role, Hex(GetParam().Frame)), GetParam().Allowed);
}

// Addresses count from 0 as in the frame. 00C6 is 198, so two registers end on 199 and pass, while
// 00C7 reaches 200 and fails. The reader's 12 registers from 9 end on 20: both ends are listed,
// but no single range holds them all. Function 23 needs both its parts inside the range of the
// rule that names it, even though another rule lets writer read everywhere. A cut frame reads as
// address 0 with quantity 0, which counts as one register. Code 0 and codes with the high bit set
// pass for an unknown role too.
INSTANTIATE_TEST_SUITE_P(Requests, RoleTableTest,
    ::testing::ValuesIn(std::vector<TRoleCase> {
        //  name                       role      tid  pid  len  unit fc data                         allowed
        { "ReadAnywhere", "writer", "0001 0000 0006 01 03 FF00 007D", true },
        { "WriteInsideItsRange", "writer", "0001 0000 0006 01 06 0064 1234", true },
        { "WriteMultipleEndingOnTheLast", "writer", "0001 0000 000B 01 10 00C6 0002 04 0001 0002", true },
        { "WriteMultipleOnePastTheLast", "writer", "0001 0000 000B 01 10 00C7 0002 04 0001 0002", false },
        { "WriteBelowItsRange", "writer", "0001 0000 0006 01 05 0063 FF00", false },
        { "MaskWriteInside", "writer", "0001 0000 0008 01 16 0096 FFFF 0000", true },
        { "ReadWriteWhoseReadPartLiesOutside", "writer", "0001 0000 000F 01 17 0000 0001 0064 0001 02 0001", false },
        { "ReadWriteBothInside", "writer", "0001 0000 000F 01 17 0064 0001 0065 0001 02 0001", true },
        { "FunctionOfNoRule", "writer", "0001 0000 0002 01 11", false },
        { "ReadInItsFirstRange", "reader", "0001 0000 0006 01 03 0000 000A", true },
        { "ReadSpanningTwoRangesIsNotHeldByEither", "reader", "0001 0000 0006 01 03 0009 000C", false },
        { "ReadOfItsSingleAddress", "reader", "0001 0000 0006 01 03 0014 0001", true },
        { "OtherReadFunction", "reader", "0001 0000 0006 01 04 0000 0001", false },
        { "WriteOfAReader", "reader", "0001 0000 0006 01 06 0000 0001", false },
        { "AddresslessFunctionsNeedTheirCodeOnly", "id", "0001 0000 0002 01 11", true },
        { "QuantityZeroCountsAsOne", "reader", "0001 0000 0006 01 03 0014 0000", true },
        { "PastTheLastAddressIsHeldToIt", "writer", "0001 0000 0006 01 03 FFFF 007D", true },
        { "ShortFrameReadsZeros", "reader", "0001 0000 0003 01 03 00", true },
        { "UnknownRole", "guest", "0001 0000 0006 01 03 0000 0001", false },
        { "NoRole", "", "0001 0000 0006 01 03 0000 0001", false },
        { "CodeZeroAsksNothing", "guest", "0001 0000 0002 01 00", true },
        { "ExceptionReportAsksNothing", "guest", "0001 0000 0003 01 83 02", true },
    }),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RoleTableTextTest, RefusesWhatItCannotRead)
{
    // Each text breaks the syntax at another place: a missing or empty part, a range that runs
    // backwards or has three ends, a code above 255, an address above 65535.
    for (const char* line : { "writer", "=1-4", "writer=", "writer=;", "writer=4-1", "writer=256", "writer=3@0-65536",
             "writer=3@", "writer=3@9-8", "writer=1,,2", "writer=a", "writer=3@1-2-3" })
        EXPECT_THROW(TRoleTable().Add(line), EConvertError) << line;
}

TEST(RoleTableTextTest, ALaterLineOfARoleReplacesTheEarlier)
{
    // The second line does not add to the first: function 3 is lost when function 4 is granted.
    const TRoleTable table = ParseRoleTable({ "r=3", "r=4" });
    EXPECT_FALSE(table.Allows("r", Hex("0001 0000 0006 01 03 0000 0001")));
    EXPECT_TRUE(table.Allows("r", Hex("0001 0000 0006 01 04 0000 0001")));
}

} // namespace
