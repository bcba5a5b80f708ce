/*
 * Each deadline hands its Watch to one process-wide watchdog thread, which sleeps until the
 * earliest due time. When a time passes, the watchdog marks that Watch expired and shuts down the
 * sockets it was given. With opensSockets it also shuts down the TCP sockets opened since the
 * deadline was made, found by comparing /proc/self/fd against a snapshot. The watchdog fires and
 * removes entries under one lock, so a deadline being destroyed either fired already or never
 * will. expired() and openedSockets() read the same Watch the watchdog fires.
 */
#include "platform/system/CallDeadline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace varnel::platform {

using Clock = std::chrono::steady_clock;

// Shared by the owning CallDeadline and the watchdog thread, which touches it only while it is
// listed in due_; expired is atomic because the owner reads it without the watchdog's lock.
struct CallDeadline::Watch {
    std::vector<NetworkSocket> sockets;
    std::vector<NetworkSocket> before; // what was open when a connect began
    bool opensSockets = false;
    bool watched = false;
    std::atomic<bool> expired{false};

    // Matches on descriptor and inode both, so a descriptor closed and reused for a new socket
    // since the snapshot counts as opened.
    std::vector<NetworkSocket> opened() const {
        std::vector<NetworkSocket> added;
        for (const NetworkSocket& socket : networkSockets()) {
            const bool known = std::any_of(before.begin(), before.end(), [&](const NetworkSocket& old) {
                return old.fd == socket.fd && old.inode == socket.inode;
            });
            if (!known)
                added.push_back(socket);
        }
        return added;
    }

    void fire() {
        // Said before the sockets go: the call they wake reads it at once.
        expired = true;
        std::vector<NetworkSocket> targets = sockets;
        if (opensSockets) {
            const auto added = opened();
            targets.insert(targets.end(), added.begin(), added.end());
        }
        for (const NetworkSocket& socket : targets) {
            struct stat info {};
            // The inode check skips a descriptor reused for another file meanwhile; shutdown,
            // unlike close, leaves the descriptor itself to the driver, which still closes it.
            if (::fstat(socket.fd, &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == socket.inode)
                ::shutdown(socket.fd, SHUT_RDWR);
        }
    }
};

namespace {

// One thread for every deadline of the process, started with the first; a deadline that fires does so
// under the lock, so one that is being removed never fires afterwards.
class Watchdog {
public:
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // The thread is started by the first add; the notify lets run see a due time earlier than the
    // one it is waiting for.
    void add(Clock::time_point due, CallDeadline::Watch* watch) {
        {
            const std::lock_guard lock(mutex_);
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
            due_.emplace(due, watch);
        }
        wake_.notify_all();
    }

    void remove(CallDeadline::Watch* watch) {
        const std::lock_guard lock(mutex_);
        for (auto it = due_.begin(); it != due_.end(); ++it) {
            if (it->second == watch) {
                due_.erase(it);
                return;
            }
        }
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            // The multimap is ordered by time, so begin() is always the earliest deadline; equal
            // times keep insertion order.
            const auto next = due_.begin();
            // A copy: while this thread waits, the deadline may be removed and its entry freed.
            if (const Clock::time_point when = next->first; Clock::now() < when) {
                // Woken early by add, by destruction or spuriously, the loop re-examines the
                // earliest entry instead of assuming it is due.
                wake_.wait_until(lock, when);
                continue;
            }
            next->second->fire();
            due_.erase(next);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, CallDeadline::Watch*> due_;
    bool stopping_ = false;
    std::thread thread_;
};

// A function-local static, so it is built on first use and at exit its destructor stops and joins
// the thread.
Watchdog& watchdog() {
    static Watchdog instance;
    return instance;
}

} // namespace

std::vector<NetworkSocket> networkSockets() {
    std::vector<NetworkSocket> sockets;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return sockets;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor of this directory stream
        // itself.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(folder))
            continue;
        struct stat info {};
        if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        int domain = 0;
        int type = 0;
        socklen_t size = sizeof domain;
        if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 ||
            (domain != AF_INET && domain != AF_INET6))
            continue;
        size = sizeof type;
        if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
            continue;
        sockets.push_back({static_cast<int>(fd), info.st_ino});
    }
    ::closedir(folder);
    return sockets;
}

CallDeadline::CallDeadline(std::chrono::milliseconds limit, std::vector<NetworkSocket> sockets,
                           bool opensSockets)
    : watch_(std::make_unique<Watch>()) {
    watch_->sockets = std::move(sockets);
    watch_->opensSockets = opensSockets;
    if (opensSockets)
        watch_->before = networkSockets();
    // With a zero or negative limit nothing is registered and expired() stays false.
    if (limit > std::chrono::milliseconds::zero()) {
        watchdog().add(Clock::now() + limit, watch_.get());
        watch_->watched = true;
    }
}

// Once remove returns, the watchdog holds no pointer to the Watch that watch_ then frees.
CallDeadline::~CallDeadline() {
    if (watch_->watched)
        watchdog().remove(watch_.get());
}

bool CallDeadline::expired() const {
    return watch_->expired;
}

std::vector<NetworkSocket> CallDeadline::openedSockets() const {
    return watch_->opened();
}

} // namespace varnel::platform
