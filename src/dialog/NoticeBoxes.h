#pragma once
// The one table from what the flow and the connection module tell the operator (notices) to the login
// dialog's boxes: text, buttons, icon and title, in the operator's language where the text has a key.

#include "outside/MessageText.h"
#include "platform/vb/Error.h"
#include "support/Notice.h"

#include <memory>
#include <string>

namespace varnel {

class NoticeBoxes {
public:
    // Shows the notice's box; for a question, whether the operator answered OK (else true).
    bool show(const support::Notice& notice);
    // Each in order.
    void show(const support::Notices& notices);

private:
    // The message-text object, created on first use and kept.
    outside::IMessageText& messageText();
    std::shared_ptr<outside::IMessageText> messageText_;
};

// The critical box of a procedure's error handler: the number, a carriage return, the description,
// titled as the handler says.
void criticalBox(const platform::Error& err, const std::string& title);

} // namespace varnel
