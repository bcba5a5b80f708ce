// Changing the data source: another SQL Server data source, or a folder of database files.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "platform/interaction/FileDialog.h"
#include "support/Internationalization.h"

#include <QLabel>
#include <QLineEdit>

namespace varnel {

using support::GetI8NString;

void FrmPassword::cmdDatabase_Click() {
    // The flow decides what changing the data source means; m_bChangeDatabase reaches it as a
    // plain bool.
    flow_.changeDataSource(*this, m_bChangeDatabase != platform::vbFalse);
}

// Opens a file dialog in folder with Download.mdb preselected and the download.mdb filter first.
// The file must exist, and the current folder is left unchanged. CancelError asks for a cancel to
// be raised as an error instead of being returned. The result is the full path and the bare file
// title.
DialogView::ChosenFile FrmPassword::chooseDatabaseFile(const std::string& folder) {
    platform::CommonDialog dlgDatabase;
    dlgDatabase.DialogTitle = GetI8NString("14", "Select DOWNLOAD.MDB Database");
    dlgDatabase.CancelError = true;
    dlgDatabase.FileName = "Download.mdb";
    dlgDatabase.InitDir = folder;
    dlgDatabase.Filter = GetI8NString("15", "Change Database|download.mdb|All Databases|*.mdb|All Files|*.*");
    dlgDatabase.FilterIndex = 1;
    dlgDatabase.Flags = platform::cdlOFNFileMustExist | platform::cdlOFNNoChangeDir;
    dlgDatabase.ShowOpen(window_.get());
    return {dlgDatabase.FileName, dlgDatabase.FileTitle};
}

void FrmPassword::showDatabaseFile(const std::string& path) {
    platform::required(window_).lblDatabasePath->setText(QString::fromStdString(path));
}

void FrmPassword::focusOperatorName() {
    platform::required(window_).TxtUserName->setFocus();
}

// endSignOn also stops the sign-on from continuing. Either way the dialog is marked cancelled and
// leaves through Exit, which unloads it or signals the unload event.
void FrmPassword::giveUp(bool endSignOn) {
    if (endSignOn)
        continueLogin_ = false;
    mUserCancelled = platform::vbTrue;
    BtnExit_Click();
}

} // namespace varnel
