// The server's database list in the dialog, and the operator's pick.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "platform/interaction/MessageBox.h"
#include "platform/vb/Error.h"
#include "platform/vb/VbStrings.h"
#include "support/CommonMessages.h"
#include "support/ErrorHandler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStringList>

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;
using support::guarded;
using support::kFormSource;
using support::Tracer;

platform::VBBool FrmPassword::SetOdbcCon(std::int32_t& lConnectionStatus, platform::VBBool& bNewDatabase) {
    const Tracer trace(kFormSource + "SetOdbcCon");
    trace.entry();
    std::optional<FrmPasswordWindow::Working> working;
    if (window_)
        working.emplace(*window_);
    lConnectionStatus = steps_.connect(bNewDatabase, window_.get());
    trace("lConnectionStatus = " + std::to_string(lConnectionStatus));
    if (lConnectionStatus != 0 && lConnectionStatus != 1)
        return vbFalse;

    platform::VBBool result = vbFalse;
    guarded(
        "SetOdbcCon",
        [&] {
            DatabaseChoices listing;
            QComboBox* list = platform::required(window_).cmbDatabase;
            // Filled in one go; the selection below is the one that counts as the operator's click.
            const auto fill = [&] {
                const QSignalBlocker quiet(list);
                list->clear();
                QStringList names;
                for (const std::string& name : listing.names)
                    names << QString::fromStdString(name);
                list->addItems(names);
                list->setCurrentIndex(-1);
            };
            try {
                if (!steps_.listDatabases(listing)) {
                    // The connection is not left open for the next connect to trip over.
                    steps_.disconnect();
                    return;
                }
            } catch (...) {
                if (listing.opened)
                    fill();
                throw;
            }
            fill();

            if (listing.sel >= 0) {
                if (listing.sel >= list->count())
                    throw platform::Error(platform::errnum::InvalidPropertyValue, "Invalid property value");
                list->setCurrentIndex(listing.sel);
                steps_.nameConnectedDatabase();
                trace("m_strChangeDBName = " + steps_.pickedDatabase());
            }
            steps_.clearPick();
            steps_.disconnect();
            if (const std::string gDSN = steps_.connectedDataSource(); !gDSN.empty())
                window_->lbDSNname->setText(QString::fromStdString("DSN: " + gDSN));
            result = vbTrue;
        },
        [&](const platform::Error&) {
            platform::MsgBox("Not a valid DSN.Please select a valid SQL Server DSN", platform::MsgButtons::OK,
                             platform::MsgIcon::None, "");
            steps_.disconnect();
        });
    trace.exit();
    return result;
}

void FrmPassword::cmbDatabase_Click() {
    const Tracer trace(kFormSource + "cmbDatabase_Click");
    guarded("cmbDatabase_Click", [&] {
        trace.twice("Function Entry");
        trace("blnFormBeingLoaded = " + platform::vb::BoolText(blnFormBeingLoaded));
        if (!blnFormBeingLoaded)
            support::SuggestSwitchingTool();
        steps_.pickDatabase(platform::required(window_).cmbDatabase->currentText().toStdString());
        trace.twice("Function EXIT");
    });
}

void FrmPassword::cmbDatabase_Change() {
    const Tracer trace(kFormSource + "cmbDatabase_Change");
    guarded("cmbDatabase_Change", [&] {
        trace.twice("Function Entry");
        trace("blnFormBeingLoaded = " + platform::vb::BoolText(blnFormBeingLoaded));
        steps_.pickDatabase(platform::required(window_).cmbDatabase->currentText().toStdString());
        trace.twice("Function EXIT");
    });
}

void FrmPassword::chkProvider_Click() {
    const Tracer trace(kFormSource + "chkProvider_Click");
    guarded("chkProvider_Click", [&] {
        const Qt::CheckState state = platform::required(window_).chkProvider->checkState();
        const std::int16_t value = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
        trace("b4 mobjLoginRequest.DBProvider = " + std::to_string(value));
        steps_.setProvider(value);
        trace("after mobjLoginRequest.DBProvider = " + std::to_string(value));
    });
}

} // namespace varnel
