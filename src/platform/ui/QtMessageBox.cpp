/*
 * Shows a message box for a request, mapping its Windows-style button set and icon to Qt's
 * standard buttons and icons, then maps the clicked button back to an answer. The box announces
 * itself to screen readers when it is shown. Off the application's thread, the title and text go
 * to standard error and the first button's answer comes back at once, without waiting for the
 * user.
 */
#include "platform/ui/QtUserInterface.h"

#include "platform/ui/Announcements.h"

#include <QMessageBox>
#include <QString>

#include <iostream>
#include <optional>

namespace varnel::platform::ui {

namespace {

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton first;
};

// OK, and any value the switch does not name, fall through to a lone Ok button; first is the
// button made the default, which is the first of each set.
ButtonSet qtButtons(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::OK:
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

// None and any unnamed value both end at NoIcon; Exclamation maps to Qt's Warning.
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

// A message box that a screen reader speaks as it appears.
class AnnouncedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // The announcement comes after the base class has handled the show, so the box is already
        // visible when the alert goes out.
        announce(this);
    }
};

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
        // exec returns the value of the standard button clicked; any other value, such as a close
        // without a button, gives no answer.
        return std::nullopt;
    }
}

} // namespace

MsgAnswer QtMessageBox::show(const MessageBoxRequest& request) {
    // Widgets live on the application's thread only; elsewhere the box falls back to the text form.
    if (!onApplicationThread()) {
        std::cerr << request.title << ": " << request.text << '\n';
        return firstButtonAnswer(request.buttons);
    }

    const ButtonSet buttons = qtButtons(request.buttons);
    AnnouncedMessageBox box(qtIcon(request.icon), QString::fromStdString(request.title),
                            QString::fromStdString(request.text), buttons.buttons);
    // Enter presses the default button, which is the first button of the set.
    box.setDefaultButton(buttons.first);
    const int clicked = box.exec();
    if (const auto answer = answerOf(clicked))
        return *answer;
    // Closed without a button (Escape on a box without a Cancel button): what Cancel means, or the only
    // remaining choice.
    return buttons.buttons.testFlag(QMessageBox::Cancel) ? MsgAnswer::Cancel
                                                         : firstButtonAnswer(request.buttons);
}

} // namespace varnel::platform::ui
