#pragma once
// What `regsim --learn` is asked to do.
#include <cstdint>
#include <optional>
#include <string>

struct TLearnOptions {
    std::string Capture; ///< --learn CAPTURE; empty: not learning
    std::optional<uint8_t> Unit; ///< --unit U; none: every unit seen, a project each
    std::optional<uint16_t> DevicePort = 502; ///< --port P; none: --port any
    std::string Output; ///< --output PROJECT.RSIM
    bool Replay = false; ///< --replay
};
