#include "common/files/FileSet.h"
#include "support/GenerationProject.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A saving helper whose standard output is read line by line.
class TSaver {
public:
    TSaver(const std::string& Folder, int32_t First)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string first = std::to_string(First);
        const char* argv[] = { PROJECT_SAVE_HELPER, "loop", Folder.c_str(), first.c_str(), nullptr };
        const int failed = posix_spawn(&Pid, PROJECT_SAVE_HELPER, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        Out = out[0];
        if (failed != 0)
            throw std::runtime_error("cannot start " PROJECT_SAVE_HELPER);
    }
    ~TSaver()
    {
        Kill();
        close(Out);
    }

    /// Waits up to Limit for the line Line; false when it did not come.
    bool WaitFor(const std::string& Line, std::chrono::milliseconds Limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + Limit;
        while (Text.find(Line + "\n") == std::string::npos) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait { Out, POLLIN, 0 };
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0 || !ReadSome())
                return false;
        }
        return true;
    }

    /// Kills the helper and reads what it wrote until then.
    void Kill()
    {
        if (Pid <= 0)
            return;
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
        Pid = 0;
        while (ReadSome()) { }
    }

    /// The last generation the helper said it saved, or -1.
    int32_t LastSaved() const
    {
        const size_t at = Text.rfind("saved ");
        return at == std::string::npos ? -1 : std::stoi(Text.substr(at + 6));
    }

private:
    bool ReadSome()
    {
        char buffer[256];
        const ssize_t got = read(Out, buffer, sizeof buffer);
        if (got > 0)
            Text.append(buffer, static_cast<size_t>(got));
        return got > 0;
    }

    pid_t Pid = 0;
    int Out = -1;
    std::string Text;
};

// Runs a shell command line; its exit status and its output, standard error included.
std::pair<int, std::string> RunShell(const std::string& CommandLine)
{
    FILE* pipe = popen((CommandLine + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

} // namespace

TEST(ProjectSaveCrashTest, SavesKilledAtRandomInstantsLeaveTheWholeOldOrTheWholeNewProject)
{
    TTempFolder temp;
    const std::string folder = temp / "project";
    std::filesystem::create_directory(folder);
    TGenerationProject reader(temp / "config");

    // One save of the large project, to aim the kills within the saves that follow.
    const auto start = std::chrono::steady_clock::now();
    reader.Fill(0, 65535);
    reader.Commands().Save(folder + "/plant");
    const auto saveTime
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    std::mt19937 random(std::random_device {}());
    // A loaded machine slows the saving process more than this one: the kills reach well past it.
    std::uniform_int_distribution<int64_t> instant(0, 6 * saveTime.count());
    int32_t generation = 0;
    int oldKept = 0;
    int newFound = 0;
    int completedAtOpen = 0;
    for (int kill = 0; kill < SAVE_KILLS; ++kill) {
        int32_t saved = 0;
        {
            TSaver saver(folder, generation + 1);
            ASSERT_TRUE(saver.WaitFor("ready", std::chrono::seconds(10)));
            std::this_thread::sleep_for(std::chrono::microseconds(instant(random)));
            saver.Kill();
            saved = std::max(generation, saver.LastSaved());
        }
        completedAtOpen += std::filesystem::exists(FileSetJournal(folder + "/plant.RSIM"));
        std::string why;
        const int32_t found = reader.OpenedGeneration(folder + "/plant.RSIM", why);
        ASSERT_GE(found, 0) << "kill " << kill << ": " << why;
        // What a save reported done is on disk; the save cut short is there whole or not at all.
        ASSERT_TRUE(found == saved || found == saved + 1)
            << "kill " << kill << ": found " << found << ", saved " << saved;
        ASSERT_THAT(StrayFiles(folder), IsEmpty()) << "kill " << kill;
        (found == saved ? oldKept : newFound)++;
        generation = found;
    }
    // The kills met saves both before and after their commit; a sanitized build's sample
    // is too small to be sure of both.
    if (SAVE_KILLS >= 200) {
        EXPECT_GT(oldKept, 0);
        EXPECT_GT(newFound, 0);
    }
    RecordProperty("OldKept", oldKept);
    RecordProperty("NewFound", newFound);
    RecordProperty("CompletedAtOpen", completedAtOpen);
}

class ProjectSaveFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A file system of the test's own: a mount in a namespace of its own, as root
        // there, needing no rights outside it.
        if (RunShell("unshare -rm true").first != 0)
            GTEST_SKIP() << "SKIP: no mount namespace (unshare -rm) on this machine";
        std::filesystem::create_directory(Folder);
    }

    // Runs Script in a mount namespace with a tmpfs of SizeKb at $D; $H is the helper.
    std::pair<int, std::string> InNamespace(int SizeKb, const std::string& Script)
    {
        return RunShell("unshare -rm sh -ec 'D=" + Folder + "; H=" PROJECT_SAVE_HELPER "; mount -t tmpfs -o size="
            + std::to_string(SizeKb) + "k none $D; " + Script + "'");
    }

    TTempFolder Temp;
    const std::string Folder = Temp / "disk";
};

TEST_F(ProjectSaveFileSystemTest, AFullDiskLeavesTheWholeOldProject)
{
    // Generation 1 of 1000 registers fits; generation 2 of 65535 does not.
    const auto [status, output]
        = InNamespace(2048, "$H save $D 1 1000; if $H save $D 2 65535; then exit 9; fi; $H check $D");
    EXPECT_EQ(status, 0) << output;
    EXPECT_THAT(output, HasSubstr("Cannot create file"));
    EXPECT_THAT(output, HasSubstr("No space left on device"));
    EXPECT_THAT(output, HasSubstr("generation 1\n"));
}

TEST_F(ProjectSaveFileSystemTest, AReadOnlyFolderLeavesTheWholeOldProject)
{
    const auto [status, output] = InNamespace(
        8192, "$H save $D 1 1000; mount -o remount,ro $D; if $H save $D 2 1000; then exit 9; fi; $H check $D");
    EXPECT_EQ(status, 0) << output;
    EXPECT_THAT(output, HasSubstr("Cannot create file \"" + Folder + "/plant.RSIM\". Read-only file system"));
    EXPECT_THAT(output, HasSubstr("generation 1\n"));
}
