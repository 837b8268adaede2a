#pragma once
// The knobs of the request paths: the Modbus server's connections and the dispatcher's
// front workers. None of them changes what a peer sees on the wire, only how soon it is
// answered and what that costs the rest of the machine. bench/README.md has the figures
// each was set by; change one only with the benches beside it.
#include <chrono>
#include <cstddef>

struct TServerTuning {
    /// How long a waiting connection (or a front worker after an event) keeps looking for
    /// its peer's next bytes before it sleeps. Buys: a master in a closed loop is served
    /// without waking a sleeping thread, 1.1 to 1.45 times the requests of one connection.
    /// Costs: a whole CPU while it looks, also when nothing comes.
    static constexpr std::chrono::microseconds BusyPollTime { 50 };
    /// CPUs of the process per thread that may poll at once (none on fewer). Buys: the
    /// masters, emulators and relays keep the CPUs they need. Costs: with more pollers
    /// than this, a relayed emulator took a core more and its p99 rose by a third.
    static constexpr unsigned CpusPerPoller = 8;
    /// Whether a look that found nothing gives the CPU to a thread that is ready on it
    /// (sched_yield). Buys: a peer on the same CPU answers sooner, 7 % more requests
    /// through the dispatcher. Costs: one system call per look.
    static constexpr bool YieldWhilePolling = true;
    /// Bytes a Modbus connection takes from its socket at once. Buys: several pipelined
    /// frames in one receive. Costs: that much memory per connection.
    static constexpr size_t ReceiveBytes = 4096;
    /// Bytes of answers to the frames of one read gathered into one send. Buys: one system
    /// call for all of them where a master or a relay sends several at once. Costs: that
    /// much memory per connection; a larger answer goes out on its own.
    static constexpr size_t ReplyBatchBytes = 8192;
    /// Stack of a Modbus connection's thread. Buys: thousands of connections fit in
    /// memory. Costs: a handler must not need more.
    static constexpr size_t ConnectionStackBytes = 256 * 1024;
    /// Front workers at most, one per CPU below it. Buys: masters spread over workers are
    /// answered in parallel. Costs: each worker links to every emulator, so a full table's
    /// emulators hold that many threads each.
    static constexpr size_t MaxFrontWorkers = 32;
};
