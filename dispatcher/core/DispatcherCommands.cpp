/*
 * Works out command enabling from a table with one row per operation, applied to a copy of the
 * current set. Keep entries carry earlier values over, so the result depends on the operations
 * before as well as on the last one. A posted row is handled apart from the table, because its
 * effect depends on Stop.
 */
#include "dispatcher/core/DispatcherCommands.h"

#include <array>

namespace {

enum TSwitch : int8_t { Off, On, Keep };

struct TEffect {
    TDispatcherEvent Event;
    TSwitch Open, Close, Save, New, Configuration, Run, Stop, Table;
};

// clang-format off
constexpr std::array<TEffect, 6> Effects { {
    //  after                        Open Close Save New  Config Run   Stop  Table
    { TDispatcherEvent::StartUp,     On,  Off,  Off, On,  Off,   Off,  Off,  Off },
    { TDispatcherEvent::New,         Off, On,   On,  Keep, On,   Keep, Keep, On },
    { TDispatcherEvent::Open,        Off, On,   On,  Off, On,    On,   Keep, On },
    { TDispatcherEvent::Close,       On,  Off,  Off, On,  Off,   Off,  Keep, Off },
    { TDispatcherEvent::Run,         Off, Off,  Off, Off, Off,   Off,  On,   Off },
    { TDispatcherEvent::Stop,        Off, On,   On,  Off, On,    On,   Off,  On },
} };
// clang-format on

void Apply(bool& Command, TSwitch Switch)
{
    // Without this test Keep would compare unequal to On and turn the command off.
    if (Switch != Keep)
        Command = Switch == On;
}

} // namespace

TDispatcherCommands NextCommands(const TDispatcherCommands& Current, TDispatcherEvent Event)
{
    TDispatcherCommands next = Current;
    if (Event == TDispatcherEvent::RowPosted) {
        // After StartUp and New both Run and Stop are off, so the first posted row turns Run on.
        next.Run = !Current.Stop;
        return next;
    }
    for (const TEffect& effect : Effects) {
        if (effect.Event != Event)
            continue;
        Apply(next.Open, effect.Open);
        Apply(next.Close, effect.Close);
        Apply(next.Save, effect.Save);
        Apply(next.New, effect.New);
        Apply(next.Configuration, effect.Configuration);
        Apply(next.Run, effect.Run);
        Apply(next.Stop, effect.Stop);
        Apply(next.Table, effect.Table);
    }
    return next;
}
