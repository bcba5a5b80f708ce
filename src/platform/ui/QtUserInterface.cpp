/*
 * Implements the user interface on Qt Widgets: an instance owns one each of the message-box,
 * file-dialog and data-source services and hands out shared references to them, and it adds the
 * wait cursor, event pumping and responsive runs. Anything that needs widgets is gated by
 * onApplicationThread, and installation happens at most once per process, keeping any interface
 * that was installed already.
 */
#include "platform/ui/QtUserInterface.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <mutex>
#include <thread>

namespace varnel::platform::ui {

namespace {

class QtUserInterface final : public UserInterface {
public:
    std::shared_ptr<MessageBoxService> messageBoxes() override { return boxes_; }
    std::shared_ptr<FileDialogService> fileDialogs() override { return files_; }
    std::shared_ptr<DataSourcePrompt> dataSourcePrompt() override { return prompt_; }

    // Each busy true on the application thread pushes one wait cursor. A false pops one only while
    // this thread's count is positive, so true, true, false leaves one cursor pushed.
    void setBusy(bool busy) override {
        // Only what this thread turned on is turned off again.
        thread_local int shown = 0;
        if (busy && onApplicationThread()) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            ++shown;
        } else if (!busy && shown > 0) {
            QGuiApplication::restoreOverrideCursor();
            --shown;
        }
    }

    void processEvents() override {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }

    // On the application thread, work runs on a worker while a local loop keeps events flowing.
    // The join follows the loop, and an exception from work is rethrown here as if work had run
    // inline.
    void runResponsive(const std::function<void()>& work) override {
        if (!onApplicationThread()) {
            work();
            return;
        }
        // The loop quits when the worker says it is done; the quit is queued to this thread, so it
        // cannot be lost before the loop runs.
        QEventLoop loop;
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    std::shared_ptr<MessageBoxService> boxes_ = std::make_shared<QtMessageBox>();
    std::shared_ptr<FileDialogService> files_ = std::make_shared<QtFileDialog>();
    std::shared_ptr<DataSourcePrompt> prompt_ = std::make_shared<QtDataSourcePrompt>();
};

} // namespace

std::shared_ptr<UserInterface> makeQtUserInterface() {
    return std::make_shared<QtUserInterface>();
}

void installQtUserInterface() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!userInterfaceInstalled())
            installUserInterface(makeQtUserInterface());
    });
}

bool onApplicationThread() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    return application && QThread::currentThread() == application->thread();
}

} // namespace varnel::platform::ui
