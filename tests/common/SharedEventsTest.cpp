// One thread's copy of a set of handlers: it must follow every change, and keep the set
// it handed out alive while another thread replaces it.
#include "common/base/SharedEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

struct TEvents {
    std::function<int()> OnAsk;
};

void SetAnswer(TSharedEvents<TEvents>& Events, int Answer)
{
    Events.Change([Answer](TEvents& Set) { Set.OnAsk = [Answer] { return Answer; }; });
}

} // namespace

TEST(SharedEventsCopy, FollowsEveryChangeAndClear)
{
    TSharedEvents<TEvents> events;
    TSharedEvents<TEvents>::TCopy copy(events);
    EXPECT_FALSE(copy.Current().OnAsk);
    SetAnswer(events, 1);
    ASSERT_TRUE(copy.Current().OnAsk);
    EXPECT_EQ(copy.Current().OnAsk(), 1);
    SetAnswer(events, 2);
    EXPECT_EQ(copy.Current().OnAsk(), 2);
    // A copy taken after the changes starts from the current set, not from the first.
    TSharedEvents<TEvents>::TCopy later(events);
    EXPECT_EQ(later.Current().OnAsk(), 2);
    events.Clear();
    EXPECT_FALSE(copy.Current().OnAsk);
    EXPECT_FALSE(later.Current().OnAsk);
}

TEST(SharedEventsCopy, AHandlerInUseOutlivesAChangeOnAnotherThread)
{
    TSharedEvents<TEvents> events;
    SetAnswer(events, 0);
    std::atomic<bool> done { false };
    std::thread changer([&] {
        for (int i = 1; i <= 2000; ++i)
            SetAnswer(events, i);
        done = true;
    });
    TSharedEvents<TEvents>::TCopy copy(events);
    int last = 0;
    bool backwards = false;
    while (!done) {
        const int answer = copy.Current().OnAsk();
        backwards = backwards || answer < last;
        last = answer;
    }
    changer.join();
    EXPECT_FALSE(backwards);
    EXPECT_EQ(copy.Current().OnAsk(), 2000);
}
