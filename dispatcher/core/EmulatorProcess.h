#pragma once
// Starting the emulators as child processes of the dispatcher.
//
// An emulator is started straight from an argument vector (never through a shell), so a
// project path reaches it as one argument whatever it holds, and an empty path or unit as
// an empty argument. It reads nothing from the dispatcher (standard input is /dev/null),
// writes its output to a log file of its own, inherits no other descriptor, starts with
// default signal handling and no blocked signal, and gets a process group of its own, so a
// Ctrl-C in the dispatcher's terminal reaches only the dispatcher, which then closes it.
#include "dispatcher/core/UnitTable.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

/// A process that could not be started; what() says why.
class EProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The arguments of the emulator of Row listening on Port, its name first:
/// regsim OPTIONS -- PROJECT UNIT PORT ("--": a path may begin with a dash).
std::vector<std::string> EmulatorArguments(const TUnitRow& Row, uint16_t Port, const std::vector<std::string>& Options);

/// The folder that takes the emulators' output: $XDG_STATE_HOME/regrelay, else
/// ~/.local/state/regrelay.
std::filesystem::path EmulatorOutputDir();

/// The output file of the emulator listening on Port, in Folder.
std::filesystem::path EmulatorOutputFile(const std::filesystem::path& Folder, uint16_t Port);

/// Starts Program with Arguments (the first is the name it sees) in the current folder
/// and environment, its standard output and error going to OutputFile (created or
/// emptied; discarded when it cannot be opened). Returns the process identifier; throws
/// EProcessError when the program cannot be run.
pid_t SpawnProcess(
    const std::string& Program, const std::vector<std::string>& Arguments, const std::filesystem::path& OutputFile);
