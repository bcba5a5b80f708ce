#pragma once
// The platform's dialogs on Qt Widgets: message boxes, the file-open dialog, the data-source prompt,
// the wait cursor and DoEvents. Widgets exist on the application's thread only; called from another
// thread, or before a QApplication exists, each falls back to what the text-only interface does.

#include "platform/interaction/DataSourcePrompt.h"
#include "platform/interaction/FileDialog.h"
#include "platform/interaction/MessageBox.h"
#include "platform/interaction/UserInterface.h"

namespace varnel::platform::ui {

// The Qt user interface.
std::shared_ptr<UserInterface> makeQtUserInterface();
// Installs it for the process, unless a user interface was installed already: a host's or a test's own
// stays.
void installQtUserInterface();

// Whether the calling thread is the thread of a running QApplication.
bool onApplicationThread();

class QtMessageBox final : public MessageBoxService {
public:
    MsgAnswer show(const MessageBoxRequest& request) override;
};

// A QFileDialog (object name "dlgDatabase").
class QtFileDialog final : public FileDialogService {
public:
    std::optional<std::string> showOpen(const FileOpenRequest& request, WindowHandle parent) override;
};

// A modal dialog (object name "DataSourcePrompt", with the boxes "dataSource", "userId" and "password").
class QtDataSourcePrompt final : public DataSourcePrompt {
public:
    std::optional<DataSourceChoice> choose(WindowHandle parent) override;
};

} // namespace varnel::platform::ui
