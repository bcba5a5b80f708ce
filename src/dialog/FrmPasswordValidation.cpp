// OK: the flow checks the entry and fills the request; the dialog shows what it answers and ends or
// stays open.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

#include <QLabel>
#include <QLineEdit>

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;
using support::kFormSource;
using support::Tracer;

namespace {

std::string text(const QLineEdit* box) {
    return box->text().toStdString();
}

} // namespace

void FrmPassword::BtnOK_Click() {
    // A click that reaches OK while its checks wait on the database is not a second sign-on.
    if (window_ && window_->working())
        return;
    const Tracer trace(kFormSource + "btnOk_Click");
    trace.twice("FUNCTION ENTRY");
    trace("FUNCTION ENTRY :::btnOk_Click");
    mblnOKClick = vbTrue;

    OkOutcome outcome;
    // The flow's checks trace and answer their own errors; a dialog without its window cannot be asked.
    support::guardedTracing(
        "btnOk_Click", support::kOkErrorTrace,
        [&] {
            FrmPasswordWindow& window = platform::required(window_);
            const FrmPasswordWindow::Working working(window);
            outcome = flow_.ok(
                {text(window.TxtUserName), text(window.TxtUserPassword), [&] { return window.exitHeld(); }},
                trace);
        },
        [&](const platform::Error& err) {
            outcome.notices.push_back(support::Notice::error(err, support::messageTitle()));
        });

    if (outcome.operatorNamed)
        mUserCancelled = vbFalse;
    for (const support::Notice& notice : outcome.notices)
        show(notice);
    if (window_ && outcome.retryHint)
        window_->showRetryHint(
            QString::fromStdString(support::GetI8NString("13", "Invalid Logon Attempt.  Try Again.")));
    if (window_ && outcome.focusOperatorName)
        window_->TxtUserName->setFocus();
    if (outcome.cancelled)
        mUserCancelled = vbTrue;
    switch (outcome.ending) {
    case OkEnding::StaysOpen:
        // Leaving with the dialog open: a later Exit or close is then a cancellation.
        mblnOKClick = vbFalse;
        break;
    case OkEnding::Cancelled:
        // The waiting control learns of it from the unload.
        mblnOKClick = vbFalse;
        mUserCancelled = vbTrue;
        Unload();
        break;
    case OkEnding::Ends:
        endDialog(trace);
        break;
    }

    if (outcome.reachesCommonEnd)
        trace.twice("FUNCTION EXIT :::btnOk_Click_exit");
    if (window_ && window_->takeHeldExit())
        BtnExit_Click();
}

} // namespace varnel
