#include "dispatcher/headless/RoutingLine.h"

#include <gtest/gtest.h>

namespace {

TEST(RoutingLineTest, NamesEachUnitWithItsEmulatorPortAndSkipsRowsWithoutOne)
{
    TUnitTable table;
    // Sorted: the empty unit first (position 0), then 2 (1), 5 (2), 7 (3).
    table.Load({ { 5, "b.RSIM" }, { std::nullopt, "x.RSIM" }, { 2, "a.RSIM" }, { 7, "c.RSIM" } });
    TDispatcherSettings settings;
    settings.TcpIpPort = 5020;
    settings.RedirectIPPort = 15020;
    EXPECT_EQ(RoutingLine(settings, table),
        "Routing port 5020: unit 2 to 127.0.0.1:15021, unit 5 to 127.0.0.1:15022, "
        "unit 7 to 127.0.0.1:15023");
    // Position 2 would land on the front port, position 3 beyond 65535: neither gets an emulator.
    settings.TcpIpPort = 65535;
    settings.RedirectIPPort = 65533;
    EXPECT_EQ(RoutingLine(settings, table), "Routing port 65535: unit 2 to 127.0.0.1:65534");
    settings.RedirectIPPort = 65536;
    EXPECT_EQ(RoutingLine(settings, table), "Routing port 65535: no unit has an emulator");
}

} // namespace
