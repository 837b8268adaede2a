// The poll slots of a process: never more holders than slots, and a slot given back is
// free again.
#include "common/net/BusyPollSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(BusyPollSlot, NoMoreThreadsPollThanThereAreSlotsAndAReturnedSlotIsFreeAgain)
{
    const unsigned count = TBusyPollSlot::Count();
    std::vector<std::unique_ptr<TBusyPollSlot>> held;
    for (unsigned i = 0; i < count; ++i) {
        held.push_back(std::make_unique<TBusyPollSlot>());
        EXPECT_TRUE(*held.back()) << "slot " << i << " of " << count;
    }
    {
        const TBusyPollSlot beyond;
        EXPECT_FALSE(beyond);
    }
    if (count == 0)
        return;
    held.pop_back();
    const TBusyPollSlot again;
    EXPECT_TRUE(again);
    const TBusyPollSlot beyondAgain;
    EXPECT_FALSE(beyondAgain);
}
