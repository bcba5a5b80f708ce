/*
 * Holds the process's installed user interface behind a mutex and falls back to a text-only one
 * until something is installed. The fallback prints boxes to standard error and answers with the
 * first button. It throws CannotCreateObject for the file dialog and the data-source prompt,
 * ignores the busy pointer and events, and runs responsive work inline. Callers fetch
 * userInterface() at each use and keep the returned pointer for the length of the call.
 */
#include "platform/interaction/UserInterface.h"

#include "platform/interaction/DataSourcePrompt.h"
#include "platform/interaction/FileDialog.h"
#include "platform/interaction/MessageBox.h"
#include "platform/vb/Error.h"

#include <iostream>
#include <mutex>

namespace varnel::platform {

namespace {

class TextMessageBox final : public MessageBoxService {
public:
    MsgAnswer show(const MessageBoxRequest& request) override {
        std::cerr << request.title << ": " << request.text << '\n';
        return firstButtonAnswer(request.buttons);
    }
};

class NoFileDialog final : public FileDialogService {
public:
    std::optional<std::string> showOpen(const FileOpenRequest&, WindowHandle) override {
        // Thrown rather than returning nullopt, so a caller never mistakes the missing dialog for
        // a cancel.
        throw Error(errnum::CannotCreateObject, "The file dialog needs a running Qt application");
    }
};

class NoDataSourcePrompt final : public DataSourcePrompt {
public:
    std::optional<DataSourceChoice> choose(WindowHandle) override {
        throw Error(errnum::CannotCreateObject, "The data-source prompt needs a running Qt application");
    }
};

class TextUserInterface final : public UserInterface {
public:
    std::shared_ptr<MessageBoxService> messageBoxes() override { return boxes_; }
    std::shared_ptr<FileDialogService> fileDialogs() override { return files_; }
    std::shared_ptr<DataSourcePrompt> dataSourcePrompt() override { return prompt_; }
    void setBusy(bool) override {}
    void processEvents() override {}
    // Runs on the calling thread, so whatever work throws reaches the caller unchanged.
    void runResponsive(const std::function<void()>& work) override { work(); }

private:
    std::shared_ptr<MessageBoxService> boxes_ = std::make_shared<TextMessageBox>();
    std::shared_ptr<FileDialogService> files_ = std::make_shared<NoFileDialog>();
    std::shared_ptr<DataSourcePrompt> prompt_ = std::make_shared<NoDataSourcePrompt>();
};

std::mutex installedMutex;
std::shared_ptr<UserInterface> installed;

} // namespace

void installUserInterface(std::shared_ptr<UserInterface> ui) {
    const std::lock_guard lock(installedMutex);
    // The old one lives on in callers that still hold it; installing null restores the fallback.
    installed = std::move(ui);
}

bool userInterfaceInstalled() {
    const std::lock_guard lock(installedMutex);
    return installed != nullptr;
}

std::shared_ptr<UserInterface> makeTextUserInterface() {
    return std::make_shared<TextUserInterface>();
}

std::shared_ptr<UserInterface> userInterface() {
    const std::lock_guard lock(installedMutex);
    // Until one is installed; not installed itself, so that one installed later still takes over.
    static const std::shared_ptr<UserInterface> text = makeTextUserInterface();
    // A copy is returned, so it stays valid after the lock is released and after a later install.
    return installed ? installed : text;
}

void runResponsive(const std::function<void()>& work) {
    userInterface()->runResponsive(work);
}

} // namespace varnel::platform
