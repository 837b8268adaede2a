#include "dispatcher/core/EmulatorProcess.h"

#include "common/base/FileDescriptor.h"
#include "common/base/Paths.h"
#include "common/base/Translation.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The file actions and attributes of one start, released in every case.
struct TSpawnSetup {
    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attributes;
    TSpawnSetup()
    {
        posix_spawn_file_actions_init(&Actions);
        posix_spawnattr_init(&Attributes);
    }
    ~TSpawnSetup()
    {
        posix_spawnattr_destroy(&Attributes);
        posix_spawn_file_actions_destroy(&Actions);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

TFileDescriptor OpenOutput(const fs::path& OutputFile)
{
    std::error_code error;
    fs::create_directories(OutputFile.parent_path(), error);
    TFileDescriptor file(open(OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return file ? std::move(file) : TFileDescriptor(open("/dev/null", O_WRONLY | O_CLOEXEC));
}

} // namespace

std::vector<std::string> EmulatorArguments(const TUnitRow& Row, uint16_t Port, const std::vector<std::string>& Options)
{
    std::vector<std::string> arguments { "regsim" };
    arguments.insert(arguments.end(), Options.begin(), Options.end());
    arguments.insert(arguments.end(), { "--", Row.ConfigFile, UnitText(Row.Unit), std::to_string(Port) });
    return arguments;
}

fs::path EmulatorOutputDir()
{
    // A relative XDG_STATE_HOME such as "state" is passed over in favour of HOME.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return fs::path(state) / "regrelay";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "state" / "regrelay";
    return fs::temp_directory_path() / "regrelay";
}

fs::path EmulatorOutputFile(const fs::path& Folder, uint16_t Port)
{
    return Folder / Format("emulator-%u.log", unsigned { Port });
}

pid_t SpawnProcess(const std::string& Program, const std::vector<std::string>& Arguments, const fs::path& OutputFile)
{
    // Close-on-exec stays on these descriptors; the copies made by dup2 lack it and survive into
    // the emulator.
    const TFileDescriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const TFileDescriptor output(OpenOutput(OutputFile));
    TSpawnSetup setup;
    if (input)
        posix_spawn_file_actions_adddup2(&setup.Actions, input.Get(), STDIN_FILENO);
    // Both streams share one open file and so one write position; two separate opens would
    // overwrite each other's text.
    if (output) {
        posix_spawn_file_actions_adddup2(&setup.Actions, output.Get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.Actions, output.Get(), STDERR_FILENO);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors made without close-on-exec (by a library, say) stay with the dispatcher.
    posix_spawn_file_actions_addclosefrom_np(&setup.Actions, STDERR_FILENO + 1);
#endif
    // The dispatcher blocks its stop signals for its signal thread and ignores SIGPIPE;
    // neither must carry over to an emulator, which must obey SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.Attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : { SIGTERM, SIGINT, SIGHUP, SIGPIPE })
        sigaddset(&defaults, signal);
    // Needed for ignored signals, which stay ignored across exec, while caught ones return to
    // default by themselves.
    posix_spawnattr_setsigdefault(&setup.Attributes, &defaults);
    posix_spawnattr_setpgroup(&setup.Attributes, 0);
    // Without its flag an attribute set above would have no effect.
    posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.reserve(Arguments.size() + 1);
    for (const std::string& argument : Arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Takes Program as a path, without a PATH search, and returns the error number instead of
    // setting errno.
    const int error = posix_spawn(&pid, Program.c_str(), &setup.Actions, &setup.Attributes, argv.data(), environ);
    if (error != 0)
        throw EProcessError(Format(Tr("Cannot run %s: %s"), Program.c_str(), std::strerror(error)));
    return pid;
}
