/*
 * Formats the text of error boxes and holds the process's single notice sink, to which tell passes
 * each notice. Until a sink is installed, notices are dropped, and installing again replaces the
 * earlier sink.
 */
#include "support/ErrorHandler.h"

#include "support/Notice.h"

namespace varnel::support {

std::string errorBoxText(std::int32_t number, const std::string& description) {
    return std::to_string(number) + "\r" + description;
}

namespace {

std::function<void(const Notice&)>& noticeSink() {
    static std::function<void(const Notice&)> sink;
    return sink;
}

} // namespace

void installNoticeSink(std::function<void(const Notice&)> sink) {
    noticeSink() = std::move(sink);
}

void tell(const Notice& notice) {
    if (noticeSink())
        noticeSink()(notice);
}

std::string errorBoxText(const platform::Error& err) {
    return errorBoxText(err.number(), err.description());
}

} // namespace varnel::support
