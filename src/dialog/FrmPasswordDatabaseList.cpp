// The server's database list in the dialog, and the operator's pick.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "platform/vb/Error.h"
#include "platform/vb/VbStrings.h"
#include "support/ErrorHandler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStringList>

namespace varnel {

using support::guarded;
using support::kFormSource;
using support::Tracer;

// The flow connects and fills the list. Its bool answer is turned into a VBBool, and
// lConnectionStatus is passed on to it by reference.
platform::VBBool FrmPassword::SetOdbcCon(std::int32_t& lConnectionStatus, platform::VBBool& bNewDatabase) {
    return platform::toVB(flow_.connectAndList(*this, lConnectionStatus, bNewDatabase != platform::vbFalse));
}

void FrmPassword::fillDatabases(const std::vector<std::string>& names) {
    QComboBox* list = platform::required(window_).cmbDatabase;
    // Filled in one go; a selection that counts as the operator's click comes after.
    const QSignalBlocker quiet(list);
    list->clear();
    QStringList items;
    for (const std::string& name : names)
        items << QString::fromStdString(name);
    list->addItems(items);
    // No row is left selected, so the list shows empty. With signals blocked, neither the clear
    // nor this reset reaches cmbDatabase_Click.
    list->setCurrentIndex(-1);
}

// An index at or past the end (e.g. 3 on a three-item list) is refused and leaves the list
// untouched. Signals are not blocked here, so a valid index fires currentIndexChanged and with it
// cmbDatabase_Click.
bool FrmPassword::selectDatabase(int index) {
    QComboBox* list = platform::required(window_).cmbDatabase;
    if (index >= list->count())
        return false;
    list->setCurrentIndex(index);
    return true;
}

void FrmPassword::showDatabaseList() {
    platform::required(window_).cmbDatabase->setVisible(true);
}

void FrmPassword::showDataSourceName(const std::string& name) {
    platform::required(window_).lbDSNname->setText(QString::fromStdString("DSN: " + name));
}

// Runs for every selection with index 0 or more, whether the operator or code made it. While
// blnFormBeingLoaded is set no notice appears; after start-up each pick first suggests switching
// tool. The flow then records the chosen name.
void FrmPassword::cmbDatabase_Click() {
    const Tracer trace(kFormSource + "cmbDatabase_Click");
    guarded("cmbDatabase_Click", [&] {
        trace.twice("Function Entry");
        trace("blnFormBeingLoaded = " + platform::vb::BoolText(blnFormBeingLoaded));
        if (!blnFormBeingLoaded)
            show(support::Notice::of(support::NoticeKind::SuggestSwitchingTool));
        flow_.pickDatabase(platform::required(window_).cmbDatabase->currentText().toStdString());
        trace.twice("Function EXIT");
    });
}

// Records the pick like cmbDatabase_Click but never shows the switching notice.
void FrmPassword::cmbDatabase_Change() {
    const Tracer trace(kFormSource + "cmbDatabase_Change");
    guarded("cmbDatabase_Change", [&] {
        trace.twice("Function Entry");
        trace("blnFormBeingLoaded = " + platform::vb::BoolText(blnFormBeingLoaded));
        flow_.pickDatabase(platform::required(window_).cmbDatabase->currentText().toStdString());
        trace.twice("Function EXIT");
    });
}

// Maps the three check states to the provider codes Form_Load reads back: unchecked 0, checked 1,
// partially checked 2. Because stateChanged drives it, this also runs when Form_Load sets the
// state.
void FrmPassword::chkProvider_Click() {
    const Tracer trace(kFormSource + "chkProvider_Click");
    guarded("chkProvider_Click", [&] {
        const Qt::CheckState state = platform::required(window_).chkProvider->checkState();
        flow_.setProvider(state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0, trace);
    });
}

} // namespace varnel
