/*
 * Shows an open-file dialog for CommonDialog through a service that each thread can replace.
 * ShowOpen packs its fields into a FileOpenRequest and hands it to the service, which returns the
 * chosen path or nullopt. ShowOpen then sets FileName and FileTitle, or throws on cancel when
 * CancelError is set. The Qt service converts the pipe-separated filter, starts in the host form
 * of InitDir and returns the selection as a Windows path. ScriptedFileDialog records each request
 * and replays queued answers instead of showing anything.
 */
#include "platform/FileDialog.h"

#include "platform/Error.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <QThread>

namespace varnel::platform {

namespace {

// "Description|pattern|..." as Qt's "Description (pattern);;...".
QStringList qtFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in pairs; an odd last part without a pattern is dropped.
    // "Data|*.mdb;*.db|All|*.*" gives "Data (*.mdb *.db)" and "All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

class QtFileDialogService final : public FileDialogService {
public:
    std::optional<std::string> showOpen(const FileOpenRequest& request, WindowHandle parent) override {
        auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
        // QFileDialog is a widget, so it is only built on the thread that owns the QApplication;
        // any other thread gets an error instead of a dialog.
        if (!application || QThread::currentThread() != application->thread())
            throw Error(errnum::CannotCreateObject, "The file dialog needs a running Qt application");

        QFileDialog dialog(parent, QString::fromStdString(request.title));
        dialog.setObjectName(QStringLiteral("dlgDatabase"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Without cdlOFNFileMustExist the user may type a name that does not exist yet.
        dialog.setFileMode((request.flags & cdlOFNFileMustExist) ? QFileDialog::ExistingFile
                                                                 : QFileDialog::AnyFile);
        // Windows matches file patterns without regard to case.
        dialog.setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
        const QStringList filters = qtFilters(request.filter);
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1; 0 or a number past the last filter leaves Qt's default
        // selection.
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
        // An empty InitDir starts the dialog in the process's current folder.
        const std::string folder =
            request.initialDir.empty() ? std::string() : toHostPath(request.initialDir).string();
        dialog.setDirectory(folder.empty() ? QDir::currentPath() : QString::fromStdString(folder));
        if (!request.fileName.empty())
            dialog.selectFile(QString::fromStdString(request.fileName));
        // The dialog never changes the process's current folder, which is what cdlOFNNoChangeDir asks.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // Only the first selected file is returned; the host path is converted back to Windows
        // form for the caller.
        return toWindowsPath(dialog.selectedFiles().constFirst().toStdString());
    }
};

// Each thread keeps its own service, which is empty until first use or until a thread sets one.
thread_local std::shared_ptr<FileDialogService> currentService;

std::shared_ptr<FileDialogService> serviceInUse() {
    if (!currentService)
        currentService = makeDefaultFileDialogService();
    return currentService;
}

} // namespace

std::shared_ptr<FileDialogService> makeDefaultFileDialogService() {
    return std::make_shared<QtFileDialogService>();
}

// Every request is recorded, even when no answer is left. Answers come out in the order they were
// queued, and a stored nullopt or an empty queue acts as Cancel.
std::optional<std::string> ScriptedFileDialog::showOpen(const FileOpenRequest& request,
                                                        WindowHandle /*parent*/) {
    requests_.push_back(request);
    if (answers_.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

// Setting an empty pointer makes the next dialog on this thread create the Qt service again.
void setFileDialogService(std::shared_ptr<FileDialogService> service) {
    currentService = std::move(service);
}

void CommonDialog::ShowOpen(WindowHandle parent) {
    // Cleared first, so a cancelled dialog leaves no title from an earlier call.
    FileTitle.clear();
    // Held for the call: the dialog's event loop may run code that replaces the service.
    const std::shared_ptr<FileDialogService> held = serviceInUse();
    const std::optional<std::string> chosen =
        held->showOpen(FileOpenRequest{DialogTitle, FileName, InitDir, Filter, FilterIndex, Flags}, parent);
    // On cancel without CancelError, FileName is emptied rather than kept.
    if (!chosen) {
        if (CancelError)
            throw Error(errnum::CommonDialogCancel, "Cancel was selected.");
        FileName.clear();
        return;
    }
    FileName = *chosen;
    // Both separators are looked for, so "C:\data\a.mdb" and "/home/u/a.mdb" each give the title
    // "a.mdb"; a name without separators is its own title.
    const auto slash = FileName.find_last_of("\\/");
    FileTitle = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

} // namespace varnel::platform
