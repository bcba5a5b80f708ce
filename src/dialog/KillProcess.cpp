#include "dialog/KillProcess.h"

#include "platform/Processes.h"

#include <QString>

namespace varnel::dialog {

namespace {

std::string lower(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

void KillProcess(const std::string& name) {
    if (name.empty())
        return;
    const std::string wanted = lower(name);
    for (const platform::ProcessEntry& entry : platform::processSnapshot()) {
        const std::string exeFile = lower(entry.szExeFile.substr(0, entry.szExeFile.find('\0')));
        if (!endsWith(exeFile, wanted))
            continue;
        // A process that cannot be opened (gone, or another user's) is skipped silently. The name is
        // read again for the opened process, so a process id reused since the snapshot is not ended.
        auto process = platform::ProcessHandle::open(entry.th32ProcessID);
        if (process && endsWith(lower(process->exeFile()), wanted))
            process->terminate();
    }
}

} // namespace varnel::dialog
