/*
 * Shows a message box through a service that each thread can replace. MsgBox takes the thread's
 * current service, creating the default on first use, and passes it a request. The default service
 * builds a QMessageBox on the application's thread and maps the clicked Qt button back to a
 * MsgAnswer. On any other thread it prints the title and text to standard error and answers as if
 * the first button were pressed. ScriptedMessageBox records each request and returns queued
 * answers, falling back to the first button when the queue is empty.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>

#include <iostream>
#include <optional>
#include <utility>

namespace varnel::platform {

namespace {

// The answer of the box's first button, which Windows makes the default one.
MsgAnswer firstButtonAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::OK:
    case MsgButtons::OKCancel:
        return MsgAnswer::OK;
    case MsgButtons::AbortRetryIgnore:
        return MsgAnswer::Abort;
    case MsgButtons::YesNoCancel:
    case MsgButtons::YesNo:
        return MsgAnswer::Yes;
    case MsgButtons::RetryCancel:
        return MsgAnswer::Retry;
    }
    // Reached only for a value outside the enumerators, which is answered as OK.
    return MsgAnswer::OK;
}

// The buttons to show and the one made default; the default always agrees with what
// firstButtonAnswer returns for the same MsgButtons.
struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton first;
};

ButtonSet qtButtons(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::OK:
        // Leaves the switch so OK shares the single Ok button returned below with any value
        // outside the enumerators.
        break;
    case MsgButtons::OKCancel:
        return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok};
    case MsgButtons::AbortRetryIgnore:
        return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort};
    case MsgButtons::YesNoCancel:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes};
    case MsgButtons::YesNo:
        return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
    case MsgButtons::RetryCancel:
        return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry};
    }
    return {QMessageBox::Ok, QMessageBox::Ok};
}

// Exclamation maps to Qt's Warning icon; None and any unknown value give no icon.
QMessageBox::Icon qtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::None:
        break;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Takes the code exec returned; anything that is not one of the seven handled buttons gives
// nullopt, and show decides the answer itself.
std::optional<MsgAnswer> answerOf(int clicked) {
    switch (clicked) {
    case QMessageBox::Ok:
        return MsgAnswer::OK;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    case QMessageBox::Abort:
        return MsgAnswer::Abort;
    case QMessageBox::Retry:
        return MsgAnswer::Retry;
    case QMessageBox::Ignore:
        return MsgAnswer::Ignore;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    default:
        return std::nullopt;
    }
}

class DefaultMessageBoxService final : public MessageBoxService {
public:
    MsgAnswer show(const MessageBoxRequest& request) override {
        // Widgets live on the application's thread only; elsewhere the box falls back to the text form.
        auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
        // The text form cannot ask the user, so it returns the first button's answer, e.g. Yes for
        // YesNo and Retry for RetryCancel.
        if (!application || QThread::currentThread() != application->thread()) {
            std::cerr << request.title << ": " << request.text << '\n';
            return firstButtonAnswer(request.buttons);
        }

        const ButtonSet buttons = qtButtons(request.buttons);
        QMessageBox box(qtIcon(request.icon), QString::fromStdString(request.title),
                        QString::fromStdString(request.text), buttons.buttons);
        // Enter picks the first button, matching the answer the text form and the scripted box
        // give.
        box.setDefaultButton(buttons.first);
        const int clicked = box.exec();
        // A recognised button is returned as it is; the fallback below is only for a box closed
        // without one.
        if (const auto answer = answerOf(clicked))
            return *answer;
        // Closed without a button (Escape on a box without a Cancel button): what Cancel means, or the
        // only remaining choice.
        return buttons.buttons.testFlag(QMessageBox::Cancel) ? MsgAnswer::Cancel
                                                             : firstButtonAnswer(request.buttons);
    }
};

// One service per thread: a service set on one thread is not seen by the others, and each thread
// starts empty.
thread_local std::shared_ptr<MessageBoxService> currentService;

// Creates the default service lazily, the first time a thread shows a box or asks for the service.
std::shared_ptr<MessageBoxService> currentMessageBoxService() {
    if (!currentService)
        currentService = makeDefaultMessageBoxService();
    return currentService;
}

} // namespace

std::shared_ptr<MessageBoxService> makeDefaultMessageBoxService() {
    return std::make_shared<DefaultMessageBoxService>();
}

// With queued answers [No] on two YesNo boxes, the first returns No and the second, finding the
// queue empty, returns Yes. Every request is recorded in shown_ either way.
MsgAnswer ScriptedMessageBox::show(const MessageBoxRequest& request) {
    shown_.push_back(request);
    if (answers_.empty())
        return firstButtonAnswer(request.buttons);
    const MsgAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

// An empty pointer makes the next box on this thread create the default service again.
void setMessageBoxService(std::shared_ptr<MessageBoxService> service) {
    currentService = std::move(service);
}

// The reference stays valid only while this thread's service is not replaced, since only
// currentService holds it here.
MessageBoxService& messageBoxService() {
    return *currentMessageBoxService();
}

MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    // Held for the call: a box's event loop may run code that replaces the service.
    const std::shared_ptr<MessageBoxService> service = currentMessageBoxService();
    return service->show(MessageBoxRequest{text, buttons, icon, title});
}

} // namespace varnel::platform
