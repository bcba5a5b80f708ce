#include "dialog/KillProcess.h"

#include "platform/system/Processes.h"

#include <QString>

namespace varnel::dialog {

namespace {

// Windows compares file names without regard to case, beyond ASCII too.
bool sameFileName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

void KillProcess(const std::string& name) {
    if (name.empty())
        return;
    for (const platform::ProcessEntry& entry : platform::processSnapshot()) {
        // The whole file name: a program whose name merely ends in name ("oldTrellin.exe") is another one.
        if (!sameFileName(entry.szExeFile.substr(0, entry.szExeFile.find('\0')), name))
            continue;
        // A process that cannot be opened (gone, or another user's) is skipped silently. The name is
        // read again for the opened process, so a process id reused since the snapshot is not ended.
        auto process = platform::ProcessHandle::open(entry.th32ProcessID);
        if (process && sameFileName(process->exeFile(), name))
            process->terminate();
    }
}

} // namespace varnel::dialog
