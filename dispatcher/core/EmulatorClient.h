#pragma once
// The dispatcher's way to the emulator of one unit table row, on 127.0.0.1.
//
// A client is the row's share of the run: its unit, its emulator's port and the count of
// requests under way to that emulator, which every front worker adds to and takes from.
// The connections themselves belong to the workers (see TEmulatorLink): each worker
// reaches each emulator over links of its own, so no lock sits between two requests.
// At most the row's limit of requests are under way at once; one beyond it is refused as
// if the emulator could not be reached.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class TEmulatorClient {
public:
    /// How long one request may take, from its arrival to its whole answer.
    static constexpr std::chrono::milliseconds AnswerTimeout { 2000 };

    /// A client for the emulator of a row with Unit (0 for none) listening on Port, with at
    /// most MaxRequests requests under way (0: no limit).
    TEmulatorClient(int32_t Unit, uint16_t Port, int32_t MaxRequests);

    /// Counts one more request under way; false, counting nothing, when the limit is reached.
    bool Admit();
    /// Counts an admitted request as over.
    void Release() { Requests.fetch_sub(1, std::memory_order_relaxed); }

    const int32_t Unit; ///< the row's unit; 0 when the row has none
    const uint16_t Port; ///< the emulator's port

private:
    const int32_t MaxRequests;
    std::atomic<int32_t> Requests { 0 }; ///< under way now
};

/// One client per row that has an emulator port, in table order.
using TEmulatorClientList = std::vector<std::unique_ptr<TEmulatorClient>>;

/// The last client serving UnitId; a client whose unit lies outside 0 to 255 never matches.
/// The last on purpose: of rows sharing a unit, the lowest in the table answers, and the
/// others' emulators run unreached.
TEmulatorClient* FindEmulatorClientIn(const TEmulatorClientList& Clients, uint8_t UnitId);
