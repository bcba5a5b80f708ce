#pragma once
// Named, manual-reset, cross-process events (the Win32 event functions the control and the dialog use).
// An event is an owner-only object mapped into every process that opens it: a file in the user's runtime
// folder ($XDG_RUNTIME_DIR, where nobody else can create names) when there is a safe one, otherwise POSIX
// shared memory under a name private to the user.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace varnel::platform {

enum class WaitResult { Signaled, Timeout, Failed };

// Where an event's object lives.
struct EventLocation {
    std::string path; // a file's path, or a POSIX shared-memory name ("/NAME.UID")
    bool sharedMemory = false;
};

class NamedEvent {
public:
    // Opens the event of that name, creating it (not signalled) when it does not exist.
    // Throws Error when it can neither be created nor opened, or is owned by someone else.
    static std::unique_ptr<NamedEvent> create(const std::string& name);
    // Opens an existing event; null when there is none of that name.
    static std::unique_ptr<NamedEvent> open(const std::string& name);
    // Removes the name so that a later create starts afresh; open handles go on working.
    static void remove(const std::string& name);

    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    bool set();
    bool reset();
    WaitResult wait(std::chrono::milliseconds timeout);

    const std::string& name() const { return name_; }

private:
    struct Shared;
    enum class AttachResult { Attached, Removed, Full };
    friend class HandleTable;

    NamedEvent(std::string name, Shared* shared);
    static std::unique_ptr<NamedEvent> attach(const std::string& name, const EventLocation& location, int fd,
                                              bool recoverStale);
    // Handle bookkeeping across processes (see HandleTable in NamedEvent.cpp).
    AttachResult attachHandle();
    void detachHandle();

    std::string name_;
    Shared* shared_; // mapping owned by this object, unmapped in the destructor
    EventLocation location_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

// The Win32 surface over NamedEvent: handles are small positive 32-bit numbers, 0 means failure.
constexpr std::uint32_t WAIT_OBJECT_0 = 0;
constexpr std::uint32_t WAIT_TIMEOUT_ = 258;
constexpr std::uint32_t WAIT_FAILED_ = 0xFFFFFFFF;

std::int32_t CreateEventA(const std::string& name);
bool SetEvent(std::int32_t handle);
bool ResetEvent(std::int32_t handle);
std::uint32_t WaitForSingleObject(std::int32_t handle, std::uint32_t milliseconds);
bool CloseHandle(std::int32_t handle);

} // namespace varnel::platform
