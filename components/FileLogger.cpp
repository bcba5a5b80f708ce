#include "components/FileLogger.h"

#include "outside/ProductSettings.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/VbTypes.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>
#include <sys/stat.h>

namespace varnel::components {

namespace {

// Every logger object of the process that writes one file shares one sink, so lines never interleave.
std::shared_ptr<spdlog::sinks::basic_file_sink_mt> sharedSink(const std::filesystem::path& path) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::weak_ptr<spdlog::sinks::basic_file_sink_mt>> sinks;
    std::lock_guard lock(mutex);
    if (auto sink = sinks[path].lock())
        return sink;
    // A folder made here is the trace's own; one that exists (perhaps shared, like /tmp) keeps its mode.
    platform::createFolders(path.parent_path(), 0700);
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string());
    // The trace names operators and machines: it is for the owner only.
    ::chmod(path.c_str(), 0600);
    sinks[path] = sink;
    return sink;
}

} // namespace

FileLogger::FileLogger() {
    const std::filesystem::path path =
        platform::productRoot() / outside::readSetting(outside::settings::TraceFile);
    logger_ = std::make_shared<spdlog::logger>("login", sharedSink(path));
    logger_->set_pattern("%Y-%m-%d %H:%M:%S.%e [%P] %v");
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
