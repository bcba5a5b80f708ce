/*
 * MsgBox sends every box through the installed user interface's service. firstButtonAnswer is the
 * default answer, used both by the text-only service and by a scripted box whose queue is empty.
 */
#include "platform/interaction/MessageBox.h"

#include "platform/interaction/UserInterface.h"

#include <utility>

namespace varnel::platform {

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
    // Reached only by a value outside the enumerators.
    return MsgAnswer::OK;
}

MsgAnswer ScriptedMessageBox::show(const MessageBoxRequest& request) {
    // Recorded before answering, so boxes answered by default show up too; YesNo with nothing
    // queued gives Yes.
    shown_.push_back(request);
    if (answers_.empty())
        return firstButtonAnswer(request.buttons);
    const MsgAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
    // Held for the call: a box's event loop may run code that replaces the service.
    const std::shared_ptr<MessageBoxService> service = userInterface()->messageBoxes();
    return service->show(MessageBoxRequest{text, buttons, icon, title});
}

} // namespace varnel::platform
