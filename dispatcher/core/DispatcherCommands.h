#pragma once
// Which of the dispatcher's commands accept input, and how each operation changes that.
//
// Every operation sets some commands on, some off and leaves the others as they were; a
// posted row turns Run on unless the emulators are running (Stop on).
#include <cstdint>

/// The window's states.
enum class TDispatcherState { NoProject, ProjectOpen, Running };

/// The tool-bar commands and the table area (the grid, its editors and navigator buttons).
struct TDispatcherCommands {
    bool Open = false;
    bool Close = false;
    bool Save = false;
    bool New = false;
    bool Configuration = false;
    bool Run = false;
    bool Stop = false;
    bool Table = false;
    bool operator==(const TDispatcherCommands&) const = default;
};

/// The operations that change the commands.
enum class TDispatcherEvent { StartUp, New, Open, Close, Run, Stop, RowPosted };

/// The commands after Event, starting from Current (Open means a successful Open).
TDispatcherCommands NextCommands(const TDispatcherCommands& Current, TDispatcherEvent Event);
