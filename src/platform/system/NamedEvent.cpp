#include "platform/system/NamedEvent.h"

#include "platform/system/FileDescriptor.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varnel::platform {

namespace {

constexpr std::uint32_t kReadyMagic = 0x56455632; // also the layout version: change it with the layout
constexpr std::size_t kMaxHolders = 64;
constexpr auto kInitialiseWait = std::chrono::seconds(2);
constexpr int kCreateAttempts = 8;
constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
constexpr const char* kSource = "NamedEvent";

Error systemError(const std::string& name, const std::string& what, int code) {
    return Error(errnum::PathFileAccess, "Named event \"" + name + "\": " + what + ": " + std::strerror(code),
                 kSource);
}

constexpr const char* kFilePrefix = "varnel-event-";

Error invalidName(const std::string& what, const std::string& name) {
    return Error(errnum::InvalidProcedureCall, what + " \"" + name + "\"", kSource);
}

// The uid in the name keeps each user's events apart. Another user can still create a file of that name
// in /dev/shm, but never one we would use: we refuse any object not owned by us or open to others.
std::string sharedMemoryName(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        throw invalidName("Invalid event name", name);
    std::string path = "/" + name + "." + std::to_string(::geteuid());
    if (path.size() > NAME_MAX)
        throw invalidName("Event name too long:", name);
    return path;
}

// The user's runtime folder, when only the user can create names in it: an absolute path to a folder
// (not a link to one) owned by the user, with mode 0700.
std::optional<std::string> privateRuntimeFolder() {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || folder[0] != '/')
        return std::nullopt;
    struct stat status {};
    if (::lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 07777) != S_IRWXU)
        return std::nullopt;
    return folder;
}

// In shared memory a pre-created name blocks the event (it is refused, and its owner alone can remove
// it); in the private runtime folder nobody else can create one, so the event lives there when it can.
// Every process of the user's session sees the same XDG_RUNTIME_DIR and so finds the same object.
EventLocation eventLocation(const std::string& name) {
    std::string sharedName = sharedMemoryName(name);
    if (const auto folder = privateRuntimeFolder()) {
        const std::string file = kFilePrefix + name;
        if (file.size() > NAME_MAX)
            throw invalidName("Event name too long:", name);
        return {*folder + "/" + file, false};
    }
    return {std::move(sharedName), true};
}

int openObject(const EventLocation& location, int flags, mode_t mode) {
    if (location.sharedMemory)
        return ::shm_open(location.path.c_str(), flags, mode);
    return ::open(location.path.c_str(), flags | O_NOFOLLOW, mode);
}

int unlinkObject(const EventLocation& location) {
    return location.sharedMemory ? ::shm_unlink(location.path.c_str()) : ::unlink(location.path.c_str());
}

bool processIsAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

timespec monotonicDeadline(std::chrono::milliseconds timeout) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    constexpr long long kMaxSeconds = 100LL * 365 * 24 * 3600;
    const long long ms = std::max<long long>(timeout.count(), 0);
    const long long seconds = std::min(ms / 1000, kMaxSeconds);
    long long nanoseconds = now.tv_nsec + (ms % 1000) * 1'000'000;
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(seconds + nanoseconds / 1'000'000'000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    return deadline;
}

// The block in shared memory. Fresh shared memory reads as zeros: not ready, not signalled, no holders.
struct EventBlock {
    alignas(std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t ready;
    std::uint32_t signalled;
    std::uint32_t removed;
    std::array<pid_t, kMaxHolders> holders; // one entry per open handle, 0 when free
    pthread_mutex_t mutex;                  // guards holders and removed
};

// The signalled flag is waited on with a futex rather than a condition variable: a process killed in the
// middle of a condition wait leaves the condition's own lock held for ever, while a futex word holds no
// lock that a dead process could keep.
std::atomic_ref<std::uint32_t> signalledFlag(EventBlock& block) {
    return std::atomic_ref<std::uint32_t>(block.signalled);
}

long futex(std::uint32_t* word, int operation, std::uint32_t value, const timespec* timeout) {
    return ::syscall(SYS_futex, word, operation, value, timeout, nullptr, 0);
}

// The mapping of a block, until a NamedEvent takes it over.
class Mapping {
public:
    explicit Mapping(int fd)
        : address_(::mmap(nullptr, sizeof(EventBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) {}
    ~Mapping() {
        if (address_ != MAP_FAILED)
            ::munmap(address_, sizeof(EventBlock));
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    bool valid() const { return address_ != MAP_FAILED; }
    EventBlock* get() const { return static_cast<EventBlock*>(address_); }
    void* release() { return std::exchange(address_, MAP_FAILED); }

private:
    void* address_;
};

std::uint32_t readyMarker(EventBlock& shared) {
    return std::atomic_ref<std::uint32_t>(shared.ready).load(std::memory_order_acquire);
}

// Locks the robust mutex. A holder that died mid-update left nothing half-written (every update is a
// single store), so the state is made consistent and used as it is.
class SharedLock {
public:
    explicit SharedLock(EventBlock& shared) : shared_(shared) {
        int rc = ::pthread_mutex_lock(&shared_.mutex);
        if (rc == EOWNERDEAD)
            rc = ::pthread_mutex_consistent(&shared_.mutex);
        locked_ = rc == 0;
    }
    ~SharedLock() {
        if (locked_)
            ::pthread_mutex_unlock(&shared_.mutex);
    }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;
    bool locked() const { return locked_; }

private:
    EventBlock& shared_;
    bool locked_ = false;
};

// Clears the entries of holders that ended without closing their handles; returns how many it cleared.
std::size_t pruneDeadHolders(EventBlock& shared) {
    std::size_t pruned = 0;
    for (pid_t& pid : shared.holders) {
        if (pid != 0 && !processIsAlive(pid)) {
            pid = 0;
            ++pruned;
        }
    }
    return pruned;
}

bool hasHolders(const EventBlock& shared) {
    return std::any_of(shared.holders.begin(), shared.holders.end(), [](pid_t pid) { return pid != 0; });
}

bool initialiseShared(EventBlock& shared) {
    pthread_mutexattr_t mutexAttributes;
    if (::pthread_mutexattr_init(&mutexAttributes) != 0)
        return false;
    bool ok = ::pthread_mutexattr_setpshared(&mutexAttributes, PTHREAD_PROCESS_SHARED) == 0 &&
              ::pthread_mutexattr_setrobust(&mutexAttributes, PTHREAD_MUTEX_ROBUST) == 0 &&
              ::pthread_mutex_init(&shared.mutex, &mutexAttributes) == 0;
    ::pthread_mutexattr_destroy(&mutexAttributes);
    if (!ok)
        return false;

    std::atomic_ref<std::uint32_t>(shared.ready).store(kReadyMagic, std::memory_order_release);
    return true;
}

// Unlinks the name only while it still names the object we know: after a remove() the name may belong to
// a newer event that must not be taken away.
void unlinkIfSame(const EventLocation& location, std::uint64_t device, std::uint64_t inode) {
    FileDescriptor fd(openObject(location, O_RDONLY | O_CLOEXEC, 0));
    struct stat status {};
    if (fd && ::fstat(fd.get(), &status) == 0 && status.st_dev == device && status.st_ino == inode)
        unlinkObject(location);
}

} // namespace

struct NamedEvent::Shared {
    EventBlock block;
};

NamedEvent::NamedEvent(std::string name, Shared* shared) : name_(std::move(name)), shared_(shared) {}

NamedEvent::~NamedEvent() {
    ::munmap(shared_, sizeof(Shared));
}

std::unique_ptr<NamedEvent> NamedEvent::create(const std::string& name) {
    static_assert(sizeof(Shared) == sizeof(EventBlock));
    const EventLocation location = eventLocation(name);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        FileDescriptor fd(openObject(location, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!fd) {
            if (errno != EEXIST)
                throw systemError(name, "cannot create", errno);
            FileDescriptor existing(openObject(location, O_RDWR | O_CLOEXEC, 0));
            if (!existing) {
                if (errno == ENOENT)
                    continue; // removed between the two calls
                throw systemError(name, "cannot open", errno);
            }
            if (auto event = attach(name, location, existing.get(), true))
                return event;
            continue;
        }

        // The umask may have taken bits away; owner read and write are needed, nothing else is allowed.
        struct stat status {};
        if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0 || ::ftruncate(fd.get(), sizeof(EventBlock)) != 0 ||
            ::fstat(fd.get(), &status) != 0) {
            const int code = errno;
            unlinkObject(location);
            throw systemError(name, "cannot size", code);
        }
        Mapping mapping(fd.get());
        if (!mapping.valid() || !initialiseShared(*mapping.get())) {
            const int code = mapping.valid() ? EINVAL : errno;
            unlinkObject(location);
            throw systemError(name, "cannot initialise", code);
        }
        std::unique_ptr<NamedEvent> event(new NamedEvent(name, static_cast<Shared*>(mapping.release())));
        event->location_ = location;
        event->device_ = status.st_dev;
        event->inode_ = status.st_ino;
        return event;
    }
    throw Error(errnum::PathFileAccess, "Named event \"" + name + "\": cannot be created, it keeps vanishing",
                kSource);
}

std::unique_ptr<NamedEvent> NamedEvent::open(const std::string& name) {
    const EventLocation location = eventLocation(name);
    FileDescriptor fd(openObject(location, O_RDWR | O_CLOEXEC, 0));
    if (!fd) {
        if (errno == ENOENT)
            return nullptr;
        throw systemError(name, "cannot open", errno);
    }
    return attach(name, location, fd.get(), false);
}

// Maps an existing object after checking who owns it, and waits for its creator to finish. Returns null
// when the object turns out to be gone: removed, or (with recoverStale) left unfinished by its creator.
std::unique_ptr<NamedEvent> NamedEvent::attach(const std::string& name, const EventLocation& location, int fd,
                                               bool recoverStale) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw systemError(name, "cannot read its status", errno);
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw Error(errnum::PathFileAccess,
                    "Named event \"" + name + "\": refused, " + location.path +
                        " is not private to this user",
                    kSource);

    const auto deadline = std::chrono::steady_clock::now() + kInitialiseWait;
    const auto unfinished = [&] {
        if (!recoverStale)
            throw Error(errnum::PathFileAccess, "Named event \"" + name + "\": its creator never finished it",
                        kSource);
        unlinkIfSame(location, status.st_dev, status.st_ino);
        return std::unique_ptr<NamedEvent>();
    };
    const auto wrongVersion = [&] {
        return Error(errnum::PathFileAccess, "Named event \"" + name + "\": not an event of this version",
                     kSource);
    };

    // The creator sizes the object before it maps it; touching a mapping beyond the end would fault.
    while (status.st_size == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return unfinished();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (::fstat(fd, &status) != 0)
            throw systemError(name, "cannot read its status", errno);
    }
    if (status.st_size != static_cast<off_t>(sizeof(EventBlock)))
        throw wrongVersion();

    Mapping mapping(fd);
    if (!mapping.valid())
        throw systemError(name, "cannot map", errno);
    for (std::uint32_t marker = readyMarker(*mapping.get()); marker != kReadyMagic;
         marker = readyMarker(*mapping.get())) {
        if (marker != 0)
            throw wrongVersion();
        if (std::chrono::steady_clock::now() >= deadline)
            return unfinished();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::unique_ptr<NamedEvent> event(new NamedEvent(name, static_cast<Shared*>(mapping.release())));
    event->location_ = location;
    event->device_ = status.st_dev;
    event->inode_ = status.st_ino;
    SharedLock lock(event->shared_->block);
    if (!lock.locked())
        throw Error(errnum::PathFileAccess, "Named event \"" + name + "\": its lock is unusable", kSource);
    if (event->shared_->block.removed != 0)
        return nullptr;
    return event;
}

void NamedEvent::remove(const std::string& name) {
    if (unlinkObject(eventLocation(name)) != 0 && errno != ENOENT)
        throw systemError(name, "cannot remove", errno);
}

bool NamedEvent::set() {
    EventBlock& block = shared_->block;
    signalledFlag(block).store(1, std::memory_order_release);
    return futex(&block.signalled, FUTEX_WAKE, INT_MAX, nullptr) >= 0;
}

bool NamedEvent::reset() {
    signalledFlag(shared_->block).store(0, std::memory_order_release);
    return true;
}

WaitResult NamedEvent::wait(std::chrono::milliseconds timeout) {
    EventBlock& block = shared_->block;
    const bool forever = timeout == std::chrono::milliseconds::max();
    const timespec deadline = monotonicDeadline(forever ? std::chrono::milliseconds(0) : timeout);
    for (;;) {
        if (signalledFlag(block).load(std::memory_order_acquire) != 0)
            return WaitResult::Signaled;
        timespec remaining{};
        if (!forever) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            long long ns =
                (deadline.tv_sec - now.tv_sec) * 1'000'000'000LL + (deadline.tv_nsec - now.tv_nsec);
            if (ns <= 0)
                return WaitResult::Timeout;
            remaining.tv_sec = static_cast<time_t>(ns / 1'000'000'000LL);
            remaining.tv_nsec = static_cast<long>(ns % 1'000'000'000LL);
        }
        // Sleeps only while the flag is still 0; a set() between the load and here wakes it at once.
        if (futex(&block.signalled, FUTEX_WAIT, 0, forever ? nullptr : &remaining) != 0 && errno != EAGAIN &&
            errno != EINTR && errno != ETIMEDOUT)
            return WaitResult::Failed;
    }
}

NamedEvent::AttachResult NamedEvent::attachHandle() {
    EventBlock& block = shared_->block;
    SharedLock lock(block);
    if (!lock.locked() || block.removed != 0)
        return AttachResult::Removed;
    // Handles of processes that died are closed here, as Windows closes them at exit. When none is left
    // the event would have been destroyed, so it starts again not signalled.
    if (pruneDeadHolders(block) > 0 && !hasHolders(block))
        signalledFlag(block).store(0, std::memory_order_release);
    const auto free = std::find(block.holders.begin(), block.holders.end(), 0);
    if (free == block.holders.end())
        return AttachResult::Full;
    *free = ::getpid();
    return AttachResult::Attached;
}

void NamedEvent::detachHandle() {
    EventBlock& block = shared_->block;
    SharedLock lock(block);
    if (!lock.locked())
        return;
    const auto own = std::find(block.holders.begin(), block.holders.end(), ::getpid());
    if (own != block.holders.end())
        *own = 0;
    pruneDeadHolders(block);
    if (!hasHolders(block)) {
        block.removed = 1;
        unlinkIfSame(location_, device_, inode_);
    }
}

// The process-wide table behind the Win32 handles.
//
// Lifetime follows Windows: an event lives while any process holds a handle to it, and closing the last
// handle removes its name, so a later CreateEventA starts afresh, not signalled. Removing the name when
// the creating process closes its handle would be simpler, but would strand a second sign-on still
// waiting on the event, and a creator that died would leave a stale, possibly signalled, event that
// would dismiss the next sign-on at once. So the shared block lists the processes holding handles; the
// last one to close (or the next to open, after a crash) cleans up. Plain NamedEvent objects (the
// login-dismiss command) hold no handle and do not keep the name alive.
//
// Entries are shared_ptr so that a thread waiting on a handle keeps its mapping while another thread
// closes that handle.
class HandleTable {
public:
    static HandleTable& instance() {
        static HandleTable table;
        return table;
    }

    ~HandleTable() {
        for (auto& [handle, event] : events_)
            event->detachHandle();
    }

    std::int32_t add(const std::string& name) {
        for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
            std::shared_ptr<NamedEvent> event = NamedEvent::create(name);
            switch (event->attachHandle()) {
            case NamedEvent::AttachResult::Attached:
                return insert(std::move(event));
            case NamedEvent::AttachResult::Removed:
                continue; // its last handle was closed meanwhile: create a new one
            case NamedEvent::AttachResult::Full:
                return 0;
            }
        }
        return 0;
    }

    std::shared_ptr<NamedEvent> find(std::int32_t handle) {
        std::lock_guard lock(mutex_);
        const auto it = events_.find(handle);
        return it == events_.end() ? nullptr : it->second;
    }

    bool close(std::int32_t handle) {
        std::shared_ptr<NamedEvent> event;
        {
            std::lock_guard lock(mutex_);
            const auto it = events_.find(handle);
            if (it == events_.end())
                return false;
            event = std::move(it->second);
            events_.erase(it);
        }
        event->detachHandle();
        return true;
    }

private:
    HandleTable() = default;

    std::int32_t insert(std::shared_ptr<NamedEvent> event) {
        std::lock_guard lock(mutex_);
        do {
            next_ = next_ == INT32_MAX ? 1 : next_ + 1;
        } while (events_.contains(next_));
        events_.emplace(next_, std::move(event));
        return next_;
    }

    std::mutex mutex_;
    std::map<std::int32_t, std::shared_ptr<NamedEvent>> events_;
    std::int32_t next_ = 0;
};

std::int32_t CreateEventA(const std::string& name) {
    try {
        return HandleTable::instance().add(name);
    } catch (const std::exception&) {
        return 0;
    }
}

bool SetEvent(std::int32_t handle) {
    const auto event = HandleTable::instance().find(handle);
    return event && event->set();
}

bool ResetEvent(std::int32_t handle) {
    const auto event = HandleTable::instance().find(handle);
    return event && event->reset();
}

std::uint32_t WaitForSingleObject(std::int32_t handle, std::uint32_t milliseconds) {
    const auto event = HandleTable::instance().find(handle);
    if (!event)
        return WAIT_FAILED_;
    const auto timeout = milliseconds == kInfinite ? std::chrono::milliseconds::max()
                                                   : std::chrono::milliseconds(milliseconds);
    switch (event->wait(timeout)) {
    case WaitResult::Signaled:
        return WAIT_OBJECT_0;
    case WaitResult::Timeout:
        return WAIT_TIMEOUT_;
    case WaitResult::Failed:
        break;
    }
    return WAIT_FAILED_;
}

bool CloseHandle(std::int32_t handle) {
    return HandleTable::instance().close(handle);
}

} // namespace varnel::platform
