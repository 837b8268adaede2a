/*
 * Turns changes of the run state into ready and stopping announcements, with the details read when
 * serving starts.
 */
#include "emulator/core/EmulatorReadiness.h"

TReadiness EmulatorReadiness(const TEmulator& Emulator)
{
    return { .Program = "regsim",
        .Address = Emulator.ServerAddress(),
        .Port = Emulator.ServerPort(),
        .ControlUrl = Emulator.ControlUrl,
        .Details = { { "unit", Emulator.Settings.ModbusSlave } },
        .PortPicked = Emulator.Settings.TcpIpPort == 0 };
}

void TReadinessTeller::Update(const TEmulator& Emulator)
{
    if (Emulator.Running() == Told)
        return;
    // Set before announcing, so after AnnounceReady throws, another call in the same state does
    // not announce again.
    Told = Emulator.Running();
    if (Told)
        AnnounceReady(EmulatorReadiness(Emulator), ReadyFile);
    else
        AnnounceStopping(ReadyFile);
}
