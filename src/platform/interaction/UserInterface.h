#pragma once
// What the platform's dialogs need of a windowing system: message boxes, the file-open dialog, the
// data-source prompt, the wait cursor, a turn of the event loop and a wait that keeps windows alive. The
// Qt library installs its own; without one, boxes go to standard error, nothing can be chosen and
// nothing waits.

#include <functional>
#include <memory>

namespace varnel::platform {

class MessageBoxService;
class FileDialogService;
class DataSourcePrompt;

class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual std::shared_ptr<MessageBoxService> messageBoxes() = 0;
    virtual std::shared_ptr<FileDialogService> fileDialogs() = 0;
    virtual std::shared_ptr<DataSourcePrompt> dataSourcePrompt() = 0;
    // The wait (hourglass) pointer on or off, where the calling thread shows windows.
    virtual void setBusy(bool busy) = 0;
    // Lets pending events of the calling thread's event loop run once.
    virtual void processEvents() = 0;
    // Runs work that may block (a database that is slow to answer) and returns when it is done, throwing
    // what it threw. On the thread of the windows, the work runs on a thread of its own meanwhile and the
    // windows go on painting and taking clicks; the work must not touch windows or show boxes.
    virtual void runResponsive(const std::function<void()>& work) = 0;
};

// The process's user interface from now on (null puts the text-only one back): the one seam of message
// boxes, the file dialog and the data-source prompt, where a test installs its doubles.
void installUserInterface(std::shared_ptr<UserInterface> ui);
std::shared_ptr<UserInterface> userInterface();
// Whether one was installed (the text-only one is used until then).
bool userInterfaceInstalled();
// The text-only one: boxes go to standard error, nothing can be chosen, nothing waits.
std::shared_ptr<UserInterface> makeTextUserInterface();

// userInterface()->runResponsive(work).
void runResponsive(const std::function<void()>& work);

} // namespace varnel::platform
