/*
 * Tests a named, manual-reset event that one process creates and another sets, in each of the two
 * places it can live: a private folder named by XDG_RUNTIME_DIR, or /dev/shm with the effective
 * uid appended to the name. EventTest hands out names unique to the process, removes all of them
 * in TearDown and puts XDG_RUNTIME_DIR back. NamedEventTest, parameterised by Place, either points
 * the variable at a private folder or unsets it before each test, and objectFile maps a name to
 * the file expected for that place. The tests cover placement, file mode and owner, refusal of
 * reachable or unsized objects, name checks, concurrent creators, the integer handle functions,
 * name lifetime across processes, and the login-dismiss program.
 */
#include "platform/system/NamedEvent.h"
#include "platform/vb/Error.h"

#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using varnel::platform::CloseHandle;
using varnel::platform::CreateEventA;
using varnel::platform::Error;
using varnel::platform::NamedEvent;
using varnel::platform::ResetEvent;
using varnel::platform::SetEvent;
using varnel::platform::WAIT_FAILED_;
using varnel::platform::WAIT_OBJECT_0;
using varnel::platform::WAIT_TIMEOUT_;
using varnel::platform::WaitForSingleObject;
using varnel::platform::WaitResult;
using Clock = std::chrono::steady_clock;

using varnel::test::binDir;

// exitCode stays -1 when popen fails or the command does not exit normally; output holds stdout
// and stderr together.
struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs the built login-dismiss program through the shell with stderr sent into the pipe, so error
// text lands in output too; arguments are pasted in unquoted, so "a b" reaches the program as two
// arguments, which the "unexpected argument" case relies on.
CommandResult runLoginDismiss(const std::string& arguments) {
    const std::string command = (binDir() / "login-dismiss").string() + " " + arguments + " 2>&1";
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 256> chunk{};
    // fread returns 0 at end of stream or on error, which ends the loop; only the n bytes actually
    // read are appended.
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        result.output.append(chunk.data(), n);
    // pclose gives a wait status, not an exit code; a death by signal fails WIFEXITED and leaves
    // exitCode at -1.
    const int status = ::pclose(pipe);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// Returns the child's exit code, or -1 if waitpid fails, reaps another pid or the child died by a
// signal, so a check against 0 fails in all those cases.
int waitForChild(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Where the tests put events: the user's runtime folder ($XDG_RUNTIME_DIR) or shared memory.
enum class Place { SharedMemory, RuntimeFolder };

// Gives the instance suffix that INSTANTIATE_TEST_SUITE_P uses, and the text that PrintTo shows.
const char* placeName(Place place) {
    return place == Place::RuntimeFolder ? "RuntimeFolder" : "SharedMemory";
}
// Lets gtest print a Place by name in failure messages instead of as raw bytes.
void PrintTo(Place place, std::ostream* out) {
    *out << placeName(place);
}

constexpr const char* kRuntimeVariable = "XDG_RUNTIME_DIR";

// Every test works on names of its own, so parallel runs and earlier failures do not collide.
// XDG_RUNTIME_DIR is put back as it was at the end.
class EventTest : public ::testing::Test {
protected:
    // Records the variable before any test changes it; an absent variable stays an empty optional,
    // so TearDown unsets it rather than setting it to an empty string.
    void SetUp() override {
        if (const char* value = std::getenv(kRuntimeVariable))
            savedRuntimeFolder_ = value;
    }
    void TearDown() override {
        // Removes every name handed out, including names a failed test left behind and names that
        // were never created.
        for (const std::string& name : names_)
            NamedEvent::remove(name);
        if (savedRuntimeFolder_)
            ::setenv(kRuntimeVariable, savedRuntimeFolder_->c_str(), 1);
        else
            ::unsetenv(kRuntimeVariable);
    }

    // counter is static and therefore shared by every fixture in the process; with the pid it
    // yields names such as varnel-test-event-4242-3 that differ within a run and between
    // concurrent runs.
    std::string freshName() {
        static int counter = 0;
        names_.push_back("varnel-test-event-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        return names_.back();
    }

    // In shared memory the object is expected at /dev/shm/<name>.<euid>, so one name used by two
    // users maps to two files.
    static std::filesystem::path shmFile(const std::string& name) {
        return "/dev/shm/" + name + "." + std::to_string(::geteuid());
    }
    // In the runtime folder the file carries the varnel-event- prefix.
    static std::filesystem::path runtimeFile(const std::filesystem::path& folder, const std::string& name) {
        return folder / ("varnel-event-" + name);
    }

    // A private runtime folder, as a session manager makes it.
    const std::filesystem::path& privateRuntimeFolder() {
        // The folder is made once per test and kept alive in runtimeFolder_ until the fixture is
        // destroyed; cutting it to owner_all (0700) is what makes it count as private.
        if (!runtimeFolder_) {
            runtimeFolder_.emplace();
            std::filesystem::permissions(runtimeFolder_->path(), std::filesystem::perms::owner_all);
        }
        return runtimeFolder_->path();
    }

    // An object at path, made the way a careless or hostile program would.
    static void plantObject(const std::filesystem::path& path, mode_t mode, uid_t owner = ::geteuid()) {
        // O_EXCL makes planting fail if the name already exists, so the object found later is the
        // planted one; fchmod then sets the exact mode whatever the umask removed from 0600.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::fchmod(fd, mode), 0);
        // Giving the file to another uid succeeds only as root; a gid of -1 leaves the group as it
        // is.
        EXPECT_EQ(::fchown(fd, owner, static_cast<gid_t>(-1)), 0);
        ::close(fd);
    }

private:
    // names_ lists every name to remove; runtimeFolder_ is empty until privateRuntimeFolder first
    // asks for it.
    std::vector<std::string> names_;
    std::optional<std::string> savedRuntimeFolder_;
    std::optional<varnel::test::TempDir> runtimeFolder_;
};

// The event's behaviour is the same wherever it lives.
class NamedEventTest : public EventTest, public ::testing::WithParamInterface<Place> {
protected:
    // The base SetUp runs first, so the original value is saved before this overwrites it.
    void SetUp() override {
        EventTest::SetUp();
        if (GetParam() == Place::RuntimeFolder)
            ::setenv(kRuntimeVariable, privateRuntimeFolder().c_str(), 1);
        else
            ::unsetenv(kRuntimeVariable);
    }

    // The path where the event for name is expected under the current parameter.
    std::filesystem::path objectFile(const std::string& name) {
        return GetParam() == Place::RuntimeFolder ? runtimeFile(privateRuntimeFolder(), name) : shmFile(name);
    }
    // Plants at objectFile(name), so one test body plants in /dev/shm or in the runtime folder
    // depending on the parameter.
    void plantObject(const std::string& name, mode_t mode, uid_t owner = ::geteuid()) {
        EventTest::plantObject(objectFile(name), mode, owner);
    }
};

// Each TEST_P runs once per Place, with the instance named by placeName.
INSTANTIATE_TEST_SUITE_P(Places, NamedEventTest, ::testing::Values(Place::SharedMemory, Place::RuntimeFolder),
                         [](const ::testing::TestParamInfo<Place>& info) { return placeName(info.param); });

// Only a runtime folder where nobody else can create names holds events; any other falls back to shared
// memory. login-dismiss, run with the same environment, finds the event wherever it is.
TEST_F(EventTest, LivesInTheRuntimeFolderOnlyWhenItIsPrivate) {
    namespace fs = std::filesystem;
    // scratch holds the folders that must not qualify; it is a separate TempDir from the private
    // runtime folder.
    const varnel::test::TempDir scratch;
    // Makes a subfolder with an exact mode and owner; the chown is expected to succeed, which for
    // another owner holds only as root.
    const auto folder = [&](const char* name, fs::perms mode, uid_t owner = ::geteuid()) {
        const fs::path path = scratch.path() / name;
        fs::create_directory(path);
        fs::permissions(path, mode);
        EXPECT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
        return path.string();
    };
    using enum fs::perms;
    // The link points at the private folder, yet its case expects shared memory: a link is refused
    // even when its target would qualify.
    fs::create_directory_symlink(privateRuntimeFolder(), scratch.path() / "link");
    varnel::test::writeFile(scratch.path() / "file", "");

    struct Case {
        const char* what;
        std::optional<std::string> runtimeFolder;
        bool inRuntimeFolder;
    };
    // Each case gives a value for XDG_RUNTIME_DIR, or none, and whether the event must land in the
    // private folder; only the first case expects that.
    std::vector<Case> cases{
        {"private folder", privateRuntimeFolder().string(), true},
        {"unset", std::nullopt, false},
        {"open to the group", folder("group", owner_all | group_read | group_exec), false},
        {"writable by all", folder("shared", all | sticky_bit), false},
        {"relative", "relative/folder", false},
        {"missing", (scratch.path() / "missing").string(), false},
        {"a file", (scratch.path() / "file").string(), false},
        {"a link to a private folder", (scratch.path() / "link").string(), false},
    };
    // Only root can give a folder to another uid, so this case is added only when running as root.
    if (::geteuid() == 0)
        cases.push_back({"another user's", folder("foreign", owner_all, 65534), false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The variable is set before create because it decides the place; TearDown restores it
        // after the loop.
        if (c.runtimeFolder)
            ::setenv(kRuntimeVariable, c.runtimeFolder->c_str(), 1);
        else
            ::unsetenv(kRuntimeVariable);
        const std::string name = freshName();
        const auto event = NamedEvent::create(name);
        ASSERT_TRUE(event);

        // inFolder is always in the private folder, the only folder that may hold an event; in a
        // refused case the event must be in shm and absent from there.
        const fs::path inFolder = runtimeFile(privateRuntimeFolder(), name);
        const fs::path expected = c.inRuntimeFolder ? inFolder : shmFile(name);
        EXPECT_TRUE(fs::exists(expected));
        EXPECT_FALSE(fs::exists(c.inRuntimeFolder ? shmFile(name) : inFolder));
        // For a refused folder that was named, nothing may have been written into that folder
        // either.
        if (c.runtimeFolder && !c.inRuntimeFolder) {
            EXPECT_FALSE(fs::exists(runtimeFile(*c.runtimeFolder, name)));
        }

        // popen passes on the current environment, so login-dismiss must arrive at the same place;
        // an exit of 0 plus the signalled event shows it set this very event.
        const CommandResult dismissed = runLoginDismiss(name);
        EXPECT_EQ(dismissed.exitCode, 0) << dismissed.output;
        EXPECT_EQ(event->wait(0ms), WaitResult::Signaled);

        // Removing must delete the file at expected.
        NamedEvent::remove(name);
        EXPECT_FALSE(fs::exists(expected));
    }
}

TEST_P(NamedEventTest, SetByLoginDismissInAnotherProcessEndsAWait) {
    const std::string name = freshName();
    const auto event = NamedEvent::create(name);
    ASSERT_TRUE(event);

    std::string program = (binDir() / "login-dismiss").string();
    std::string argument = name;
    // argv is built before fork so that the child only has to call async-signal-safe functions;
    // execv needs a null-terminated array of mutable char pointers.
    std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
    // start is taken before fork, so the elapsed time includes the child's 200 ms sleep.
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        const timespec delay{0, 200'000'000};
        ::nanosleep(&delay, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    // The bound of 150 ms sits below the child's 200 ms delay to allow for timer slack; a return
    // before it would mean the wait did not wait for the set.
    EXPECT_EQ(event->wait(10s), WaitResult::Signaled);
    EXPECT_GE(Clock::now() - start, 150ms) << "the wait returned before the other process set the event";
    // An exit of 127 from the child means execv failed.
    EXPECT_EQ(waitForChild(child), 0);
}

TEST_P(NamedEventTest, ManualResetStaysSignalledUntilReset) {
    const std::string name = freshName();
    const auto event = NamedEvent::create(name);
    // create and open give two objects for one name; a set through one must show through both.
    const auto other = NamedEvent::open(name);
    ASSERT_TRUE(event);
    ASSERT_TRUE(other);

    // A fresh event starts unsignalled; a wait of 0 ms only polls.
    EXPECT_EQ(event->wait(0ms), WaitResult::Timeout);
    ASSERT_TRUE(other->set());
    EXPECT_EQ(event->wait(0ms), WaitResult::Signaled);
    // The second wait still sees the signal, so waits do not consume it.
    EXPECT_EQ(event->wait(0ms), WaitResult::Signaled);
    EXPECT_EQ(other->wait(0ms), WaitResult::Signaled);

    // A reset through event clears the signal for other too.
    ASSERT_TRUE(event->reset());
    EXPECT_EQ(other->wait(0ms), WaitResult::Timeout);
    EXPECT_EQ(event->wait(0ms), WaitResult::Timeout);
}

TEST_P(NamedEventTest, WaitTimesOutAfterItsTimeout) {
    const auto event = NamedEvent::create(freshName());
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(event->wait(120ms), WaitResult::Timeout);
    const auto elapsed = Clock::now() - start;
    // The wait may not return before 120 ms; the 5 s bound leaves room for a slow machine.
    EXPECT_GE(elapsed, 120ms);
    EXPECT_LT(elapsed, 5s);
}

TEST_P(NamedEventTest, ObjectIsOwnerOnlyWhateverTheUmask) {
    // The masks run from 0000 to 0277, which would even take away the owner's write bit; the mode
    // must come out exactly 0600 under each one.
    for (const mode_t mask : {0000, 0022, 0077, 0277}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        // The umask is process-wide, so it is put back right after create, before the checks and
        // the next round.
        const mode_t saved = ::umask(mask);
        const std::string name = freshName();
        const auto event = NamedEvent::create(name);
        ::umask(saved);

        struct stat status {};
        ASSERT_EQ(::stat(objectFile(name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        // A successful set shows the object is usable even when it was created under a narrow
        // mask.
        EXPECT_TRUE(event->set());
    }
}

TEST_P(NamedEventTest, RefusesAnObjectOthersCanReach) {
    struct Case {
        mode_t mode;
        uid_t owner;
    };
    // 0640 lets the group read and 0606 lets others read and write; both must be refused.
    std::vector<Case> cases{{0640, ::geteuid()}, {0606, ::geteuid()}};
    if (::geteuid() == 0)
        cases.push_back({0600, 65534}); // only root can give a file away
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", owner " + std::to_string(c.owner));
        const std::string name = freshName();
        plantObject(name, c.mode, c.owner);

        // create and open throw Error, and the handle function turns the same refusal into handle
        // 0.
        EXPECT_THROW(NamedEvent::create(name), Error);
        EXPECT_THROW(NamedEvent::open(name), Error);
        EXPECT_EQ(CreateEventA(name), 0);
    }
}

TEST_P(NamedEventTest, CreateReplacesAnObjectItsCreatorNeverFinished) {
    const std::string name = freshName();
    plantObject(name, 0600); // empty: a creator that died before sizing it

    // An empty object cannot be opened; create replaces it with a fresh, unsignalled event, after
    // which open works.
    EXPECT_THROW(NamedEvent::open(name), Error);
    const auto event = NamedEvent::create(name);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->wait(0ms), WaitResult::Timeout);
    EXPECT_TRUE(NamedEvent::open(name));
}

TEST_P(NamedEventTest, OpenFindsOnlyExistingEventsAndRemoveForgetsTheName) {
    const std::string name = freshName();
    // open never creates; for a missing name it returns an empty pointer.
    EXPECT_FALSE(NamedEvent::open(name));

    const auto event = NamedEvent::create(name);
    ASSERT_TRUE(event->set());
    EXPECT_TRUE(NamedEvent::open(name));

    NamedEvent::remove(name);
    EXPECT_FALSE(NamedEvent::open(name));
    // remove drops the name, but an event already held keeps working and keeps its signal.
    EXPECT_EQ(event->wait(0ms), WaitResult::Signaled) << "an open event goes on working after remove";

    const auto fresh = NamedEvent::create(name);
    EXPECT_EQ(fresh->wait(0ms), WaitResult::Timeout) << "a create after remove starts afresh";
}

TEST_P(NamedEventTest, RefusesNamesThatAreNotOneShmName) {
    // The empty name, a name with a slash and a 300-character name are refused by create, open and
    // CreateEventA alike.
    for (const std::string& name : {std::string(), std::string("a/b"), std::string(300, 'x')}) {
        SCOPED_TRACE("name of length " + std::to_string(name.size()));
        EXPECT_THROW(NamedEvent::create(name), Error);
        EXPECT_THROW(NamedEvent::open(name), Error);
        EXPECT_EQ(CreateEventA(name), 0);
    }
}

TEST_P(NamedEventTest, SimultaneousCreatorsShareOneEvent) {
    // Six threads race to create one name; 25 rounds, each with a fresh name, make it more likely
    // that the race is hit.
    constexpr int kThreads = 6;
    for (int round = 0; round < 25; ++round) {
        const std::string name = freshName();
        std::vector<std::unique_ptr<NamedEvent>> events(kThreads);
        std::vector<std::string> failures(kThreads);
        // The barrier releases all threads at once so that their creates overlap.
        std::barrier start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                // Exceptions are caught inside the thread, since one escaping a std::thread calls
                // std::terminate; the message is reported afterwards together with the round.
                try {
                    events[i] = NamedEvent::create(name);
                } catch (const std::exception& e) {
                    failures[i] = e.what();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        for (int i = 0; i < kThreads; ++i)
            ASSERT_TRUE(events[i]) << "round " << round << ": " << failures[i];
        // One set seen through all six shows they share a single object rather than six.
        ASSERT_TRUE(events[0]->set());
        for (const auto& event : events)
            EXPECT_EQ(event->wait(0ms), WaitResult::Signaled) << "round " << round;
    }
}

TEST_P(NamedEventTest, HandlesShareTheEventAndReportWaitResults) {
    const std::string name = freshName();
    // A second CreateEventA on the same name opens it; each call returns its own positive handle.
    const std::int32_t first = CreateEventA(name);
    const std::int32_t second = CreateEventA(name);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);

    // The timeout is in milliseconds; 0 only polls.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT_);
    ASSERT_TRUE(SetEvent(first));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(second));
    // ResetEvent through second clears first as well, so a 20 ms wait times out.
    EXPECT_EQ(WaitForSingleObject(first, 20), WAIT_TIMEOUT_);

    // INFINITE (0xFFFFFFFF) waits until the event is set.
    std::thread setter([first] {
        // The setter fires after 50 ms while the main thread is blocked in the unbounded wait.
        std::this_thread::sleep_for(50ms);
        SetEvent(first);
    });
    EXPECT_EQ(WaitForSingleObject(second, 0xFFFFFFFF), WAIT_OBJECT_0);
    // The join comes before the handles are closed, so the setter never uses a closed handle.
    setter.join();

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

TEST_P(NamedEventTest, UnknownAndClosedHandlesFail) {
    const std::int32_t handle = CreateEventA(freshName());
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(CloseHandle(handle));

    // A closed handle, 0 and -1 make every function fail; a second CloseHandle on the same handle
    // also returns false.
    for (const std::int32_t bad : {handle, 0, -1}) {
        SCOPED_TRACE("handle " + std::to_string(bad));
        EXPECT_FALSE(SetEvent(bad));
        EXPECT_FALSE(ResetEvent(bad));
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED_);
        EXPECT_FALSE(CloseHandle(bad));
    }
}

TEST_P(NamedEventTest, NameLivesUntilTheLastHandleCloses) {
    const std::string name = freshName();
    const std::int32_t creator = CreateEventA(name);
    const std::int32_t opener = CreateEventA(name);
    ASSERT_TRUE(SetEvent(creator));

    ASSERT_TRUE(CloseHandle(creator));
    // The opener still holds a handle, so the name must outlive the creator's close.
    EXPECT_TRUE(NamedEvent::open(name)) << "closing the creator's handle stranded another holder";

    ASSERT_TRUE(CloseHandle(opener));
    // Closing the last handle removes the name.
    EXPECT_FALSE(NamedEvent::open(name)) << "the last close left the name behind";

    const std::int32_t again = CreateEventA(name);
    // The event made after that starts unsignalled.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT_) << "a new event inherited the old signal";
    EXPECT_TRUE(CloseHandle(again));
}

TEST_P(NamedEventTest, SignalOfAProcessThatDiedHoldingTheOnlyHandleDoesNotLinger) {
    const std::string name = freshName();
    // The child creates and sets the event through the only handle, and _exit then ends it without
    // running destructors or closing the handle.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::int32_t handle = CreateEventA(name);
        ::_exit(handle > 0 && SetEvent(handle) ? 0 : 1); // ends without closing its handle
    }
    ASSERT_EQ(waitForChild(child), 0);

    // The name outlives the child and still carries its signal.
    const auto leftOver = NamedEvent::open(name);
    ASSERT_TRUE(leftOver);
    ASSERT_EQ(leftOver->wait(0ms), WaitResult::Signaled);

    // The next CreateEventA must nonetheless give an unsignalled event; after its close the name
    // is gone even though leftOver still holds a NamedEvent for it.
    const std::int32_t handle = CreateEventA(name);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT_);
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(NamedEvent::open(name));
}

TEST_P(NamedEventTest, LoginDismissReportsWhatHappened) {
    const std::string missing = freshName();
    const std::string foreign = freshName();
    // Planted at 0644 so that login-dismiss refuses it as not private.
    plantObject(foreign, 0644);

    struct Case {
        std::string arguments;
        int exitCode;
        std::string says;
    };
    // Exit 1 means no event to set, 2 means a refusal or a usage error, and --help exits 0.
    const Case cases[] = {
        {missing, 1, "no sign-on is waiting"},
        {foreign, 2, "not private"},
        {missing + " " + foreign, 2, "unexpected argument"},
        {"--bogus", 2, "Usage"},
        {"--help", 0, "Usage: login-dismiss [NAME]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult result = runLoginDismiss(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
    // The missing name must still be absent after login-dismiss was run with it.
    EXPECT_FALSE(NamedEvent::open(missing)) << "login-dismiss must not create the event";
}

} // namespace
