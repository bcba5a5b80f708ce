/*
 * ShowOpen packs the control's properties into a request, asks the installed file-dialog service,
 * and writes the answer back to FileName and FileTitle. The scripted service records each request
 * and pops queued answers.
 */
#include "platform/interaction/FileDialog.h"

#include "platform/interaction/UserInterface.h"
#include "platform/vb/Error.h"

namespace varnel::platform {

std::optional<std::string> ScriptedFileDialog::showOpen(const FileOpenRequest& request,
                                                        WindowHandle /*parent*/) {
    requests_.push_back(request);
    if (answers_.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

void CommonDialog::ShowOpen(WindowHandle parent) {
    // Cleared first so that a cancel leaves it empty.
    FileTitle.clear();
    // Held for the call: the dialog's event loop may run code that replaces the service.
    const std::shared_ptr<FileDialogService> held = userInterface()->fileDialogs();
    const std::optional<std::string> chosen =
        held->showOpen(FileOpenRequest{DialogTitle, FileName, InitDir, Filter, FilterIndex, Flags}, parent);
    if (!chosen) {
        // Thrown before FileName is cleared, so the proposed name survives.
        if (CancelError)
            throw Error(errnum::CommonDialogCancel, "Cancel was selected.");
        FileName.clear();
        return;
    }
    FileName = *chosen;
    // Either separator counts: "c:\data\Download.mdb" gives "Download.mdb", and a bare name stays
    // whole.
    const auto slash = FileName.find_last_of("\\/");
    FileTitle = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

} // namespace varnel::platform
