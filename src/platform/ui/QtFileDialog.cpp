/*
 * Shows Qt's own, non-native open-file dialog for a Windows-style request. The filter string is
 * turned into Qt name filters, and the initial folder and the returned file are converted between
 * Windows and host paths. Only the first selected file comes back, and cancelling returns nothing.
 * Outside the application's thread the call throws.
 */
#include "platform/ui/QtUserInterface.h"

#include "platform/system/Paths.h"
#include "platform/vb/Error.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace varnel::platform::ui {

namespace {

// "Description|pattern|..." as Qt's "Description (pattern);;...".
QStringList qtFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in pairs, and a trailing description without a pattern is dropped:
    // "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

} // namespace

std::optional<std::string> QtFileDialog::showOpen(const FileOpenRequest& request, WindowHandle parent) {
    if (!onApplicationThread())
        throw Error(errnum::CannotCreateObject, "The file dialog needs a running Qt application");

    QFileDialog dialog(parent, QString::fromStdString(request.title));
    dialog.setObjectName(QStringLiteral("dlgDatabase"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode((request.flags & cdlOFNFileMustExist) ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
    // Windows matches file patterns without regard to case.
    dialog.setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
    const QStringList filters = qtFilters(request.filter);
    dialog.setNameFilters(filters);
    // filterIndex counts from 1; a value out of range, including 0, keeps Qt's first filter
    // selected.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    const std::string folder =
        request.initialDir.empty() ? std::string() : toHostPath(request.initialDir).string();
    // With no initial folder, or one that converts to an empty path, the dialog opens in the
    // process's current folder.
    dialog.setDirectory(folder.empty() ? QDir::currentPath() : QString::fromStdString(folder));
    if (!request.fileName.empty())
        dialog.selectFile(QString::fromStdString(request.fileName));
    // The dialog never changes the process's current folder, which is what cdlOFNNoChangeDir asks.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return toWindowsPath(dialog.selectedFiles().constFirst().toStdString());
}

} // namespace varnel::platform::ui
