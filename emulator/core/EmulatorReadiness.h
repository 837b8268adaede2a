#pragma once
// What the emulator tells whoever started it once it serves (see ReadyAnnouncement.h),
// the same from the window as without one.
#include "common/service/ReadyAnnouncement.h"
#include "emulator/core/Emulator.h"

#include <string>
#include <utility>

/// The running emulator's address, port and unit.
TReadiness EmulatorReadiness(const TEmulator& Emulator);

/// Follows the emulator's run state: announces each start of serving, and the end of it.
class TReadinessTeller {
public:
    explicit TReadinessTeller(std::string ReadyFile)
        : ReadyFile(std::move(ReadyFile))
    {
    }
    /// Call after every change of Emulator's state; throws what AnnounceReady throws.
    void Update(const TEmulator& Emulator);

private:
    std::string ReadyFile;
    bool Told = false;
};
