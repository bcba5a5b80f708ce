// Sign-on validation: what OK checks before the dialog hands the request back.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "support/CommonMessages.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

#include <QLabel>
#include <QLineEdit>

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;
using support::criticalBox;
using support::guarded;
using support::kFormSource;
using support::Tracer;

namespace {

std::string text(const QLineEdit* box) {
    return box->text().toStdString();
}

} // namespace

void FrmPassword::BtnOK_Click() {
    const Tracer trace(kFormSource + "btnOk_Click");
    trace.twice("FUNCTION ENTRY");
    trace("FUNCTION ENTRY :::btnOk_Click");
    const bool reachedEnd = [&] {
        bool commonEnd = true;
        guarded(
            "btnOk_Click",
            [&] {
                mblnOKClick = vbTrue;
                auto* window = window_.get();
                if (window->TxtUserName->text().isEmpty()) {
                    platform::MsgBox(messageText().GetMessageText(1005), platform::MsgButtons::OK,
                                     platform::MsgIcon::Information, support::messageTitle());
                    window->TxtUserName->setFocus();
                    commonEnd = false;
                    return;
                }
                mUserCancelled = vbFalse;
                mobjLoginRequest->put_OperatorName(text(window->TxtUserName));
                trace(" mobjLoginRequest.OperatorName = " + mobjLoginRequest->get_OperatorName());

                if (window->TxtUserPassword->text().isEmpty()) {
                    trace(" retrycount = " + std::to_string(retrycount));
                    if (retrycount < 3) {
                        trace(" If retrycount < 3 ");
                        window->showRetryHint(QString::fromStdString(
                            support::GetI8NString("13", "Invalid Logon Attempt.  Try Again.")));
                        window->TxtUserName->setFocus();
                        ++retrycount;
                        trace(" incremented retrycount ");
                    } else {
                        retrycount = 1;
                        trace("  retrycount =" + std::to_string(retrycount));
                        support::ShowMaximumAttemptsMessage();
                        mUserCancelled = vbTrue;
                        endDialog();
                    }
                    return;
                }

                const std::int16_t nHybridOption = 1;
                trace("  b4 Call UpdateRegistry(nHybridOption) ");
                UpdateRegistry(nHybridOption);

                mobjLoginRequest->put_Password(text(window->TxtUserPassword));
                const std::string appPath = platform::componentFolder();
                mobjLoginRequest->put_ApplicationPath(appPath);
                trace("  App.Path =  " + appPath);
                if (m_lUnloadEvt >= 0)
                    trace(" b4 SetEvent m_lUnloadEvt");
                else
                    trace("  b4 unload me ");
                endDialog();
            },
            [](const platform::Error& err) { criticalBox(err, support::messageTitle()); });
        return commonEnd;
    }();
    if (reachedEnd)
        trace.twice("FUNCTION EXIT :::btnOk_Click_exit");
}

} // namespace varnel
