#pragma once
// Busy polling wins latency only while few threads do it: each poller keeps a CPU busy
// that masters, emulators or a relay in front may need. A slot is one thread's leave to
// poll now; a process hands out one per TServerTuning::CpusPerPoller CPUs it may run on
// (none on fewer, where even one poller costs more than it saves).
class TBusyPollSlot {
public:
    /// Takes a slot if one is free.
    TBusyPollSlot();
    ~TBusyPollSlot();
    TBusyPollSlot(const TBusyPollSlot&) = delete;
    TBusyPollSlot& operator=(const TBusyPollSlot&) = delete;

    /// True when a slot was taken: the holder may poll.
    explicit operator bool() const { return Taken; }

    /// How many threads of this process may poll at once.
    static unsigned Count();

private:
    const bool Taken;
};
