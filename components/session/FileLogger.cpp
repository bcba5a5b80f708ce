#include "components/session/FileLogger.h"

#include "outside/ProductSettings.h"
#include "platform/stores/AtomicFile.h"
#include "platform/system/FileDescriptor.h"
#include "platform/system/Paths.h"
#include "platform/vb/VbTypes.h"
#include "support/Redaction.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::components {

namespace {

constexpr std::uint64_t kMaxFileSizeLimit = std::uint64_t{1} << 40;
constexpr std::uint64_t kMaxFilesLimit = 1000;
// How often a line may find the trace file replaced under it before it is given up.
constexpr int kWriteAttempts = 16;

[[noreturn]] void throwSystemError(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " '" + path.string() + "'");
}

// Holds an exclusive lock on an open file for as long as it lives.
class FileLock {
public:
    explicit FileLock(int fd) : fd_(fd) {
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR)
                throw std::system_error(errno, std::generic_category(), "Cannot lock the trace file");
        }
    }
    ~FileLock() { ::flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// The trace file, started anew when the next line would take it past maxSize: the file becomes File.1,
// File.1 becomes File.2 and so on, and what would become File.(maxFiles + 1) is dropped. Several
// processes may trace into one file: each line is written under a lock on the file, after checking that
// the name still belongs to the open file (another process may have started a new one), so lines never
// interleave and no file grows past the limit.
class TraceFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    TraceFileSink(std::filesystem::path path, std::uint64_t maxSize, std::uint64_t maxFiles)
        : path_(std::move(path)), maxSize_(maxSize), maxFiles_(maxFiles) {
        open();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // Every traced value (source, message, error text) is in the payload; escaped there, none of
        // them can end the line early and forge one that looks like the trace's own.
        const std::string payload =
            support::escapeControlCharacters(std::string_view(msg.payload.data(), msg.payload.size()));
        spdlog::details::log_msg escaped = msg;
        escaped.payload = spdlog::string_view_t(payload.data(), payload.size());
        spdlog::memory_buf_t line;
        formatter_->format(escaped, line);
        for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
            {
                const FileLock lock(fd_.get());
                if (const auto size = sizeWhileNamed()) {
                    // A line longer than the limit still goes into a file of its own.
                    if (*size == 0 || *size + line.size() <= maxSize_) {
                        write(line);
                        return;
                    }
                    shiftFiles();
                }
            }
            open();
        }
        errno = EAGAIN;
        throwSystemError("The trace file keeps being replaced", path_);
    }
    void flush_() override {} // every line goes straight to the file

private:
    // The trace names operators and machines: the file is for the owner only, and one that somebody
    // else owns (planted in a shared folder) is not written to.
    void open() {
        platform::FileDescriptor fd(
            ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
        if (!fd)
            throwSystemError("Cannot open the trace file", path_);
        struct stat status {};
        if (::fstat(fd.get(), &status) != 0)
            throwSystemError("Cannot read the status of the trace file", path_);
        if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
            errno = EPERM;
            throwSystemError("Not a trace file of this user:", path_);
        }
        if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
            throwSystemError("Cannot make the trace file owner-only", path_);
        fd_ = std::move(fd);
        device_ = status.st_dev;
        inode_ = status.st_ino;
    }

    // The open file's size while the name still belongs to it; nullopt when another process has started a
    // new file under the name. An open file keeps its device and inode: one stat of the name tells both.
    std::optional<std::uint64_t> sizeWhileNamed() const {
        struct stat named {};
        if (::stat(path_.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_)
            return std::nullopt;
        return static_cast<std::uint64_t>(named.st_size);
    }

    std::filesystem::path numbered(std::uint64_t number) const {
        return number == 0 ? path_ : std::filesystem::path(path_.string() + "." + std::to_string(number));
    }

    // Called under the lock of the full file; the next open() creates the new one.
    void shiftFiles() const {
        if (maxFiles_ == 0) {
            ::unlink(path_.c_str());
            return;
        }
        for (std::uint64_t number = maxFiles_; number > 0; --number)
            ::rename(numbered(number - 1).c_str(), numbered(number).c_str());
    }

    void write(const spdlog::memory_buf_t& line) {
        const char* data = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_.get(), data, left);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throwSystemError("Cannot write the trace file", path_);
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }

    std::filesystem::path path_;
    std::uint64_t maxSize_;
    std::uint64_t maxFiles_;
    platform::FileDescriptor fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// The process id of each line, asked of the system once a process instead of once a line: a child made
// by fork asks anew.
std::atomic<pid_t> gProcessId{0};

pid_t processId() {
    pid_t id = gProcessId.load(std::memory_order_relaxed);
    if (id == 0) {
        static const bool watchingForks = [] {
            return ::pthread_atfork(nullptr, nullptr,
                                    [] { gProcessId.store(0, std::memory_order_relaxed); }) == 0;
        }();
        id = ::getpid();
        if (watchingForks)
            gProcessId.store(id, std::memory_order_relaxed);
    }
    return id;
}

class ProcessIdFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
        const auto text = std::to_string(processId());
        dest.append(text.data(), text.data() + text.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<ProcessIdFlag>();
    }
};

// Every logger object of the process that writes one file shares one sink, so lines never interleave.
std::shared_ptr<TraceFileSink> sharedSink(const std::filesystem::path& path) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::weak_ptr<TraceFileSink>> sinks;
    std::lock_guard lock(mutex);
    if (auto sink = sinks[path].lock())
        return sink;
    // A folder made here is the trace's own; one that exists (perhaps shared, like /tmp) keeps its mode.
    platform::createFolders(path.parent_path(), 0700);
    auto sink = std::make_shared<TraceFileSink>(
        path, outside::readWholeNumber(outside::settings::TraceMaxFileSize, 1, kMaxFileSizeLimit),
        outside::readWholeNumber(outside::settings::TraceMaxFiles, 0, kMaxFilesLimit));
    sinks[path] = sink;
    return sink;
}

} // namespace

FileLogger::FileLogger() {
    // The trace stays in the product root: a name that leaves it (absolute, or through "..") is not taken.
    std::filesystem::path relative =
        std::filesystem::path(outside::readSetting(outside::settings::TraceFile)).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        relative = outside::settings::TraceFile.defaultValue;
    const std::filesystem::path path = platform::productRoot() / relative;
    logger_ = std::make_shared<spdlog::logger>("login", sharedSink(path));
    auto lines = std::make_unique<spdlog::pattern_formatter>();
    lines->add_flag<ProcessIdFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S.%e [%*] %v");
    logger_->set_formatter(std::move(lines));
    logger_->set_level(spdlog::level::trace);
    logger_->flush_on(spdlog::level::trace);
    const auto level = platform::numericValue(outside::readSetting(outside::settings::TraceLevel));
    maxLevel_ = level ? platform::toInt32(*level) : 7;
}

void FileLogger::TraceMessage(std::int32_t level, const std::string& source, const std::string& message) {
    if (level > maxLevel_)
        return;
    logger_->info("L{} {}: {}", level, source, message);
}

void FileLogger::TraceError(std::int32_t level, const std::string& source, const std::string& description,
                            std::int32_t number) {
    if (level > maxLevel_)
        return;
    logger_->error("L{} {}: ERROR {}: {}", level, source, number, description);
}

} // namespace varnel::components
