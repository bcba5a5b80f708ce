#pragma once
// The message-box service: every box the system shows goes through here, so tests can script answers.

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace varnel::platform {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgAnswer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxRequest {
    std::string text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    std::string title;
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual MsgAnswer show(const MessageBoxRequest& request) = 0;
};

// The answer of the box's first button, which Windows makes the default one.
MsgAnswer firstButtonAnswer(MsgButtons buttons);

// Test double: records every box and answers from a queue (OK, or the first button, when it is empty).
class ScriptedMessageBox final : public MessageBoxService {
public:
    MsgAnswer show(const MessageBoxRequest& request) override;
    void setNextAnswer(MsgAnswer answer) { answers_.push_back(answer); }
    const std::vector<MessageBoxRequest>& shown() const { return shown_; }
    void clear() {
        shown_.clear();
        answers_.clear();
    }

private:
    std::vector<MessageBoxRequest> shown_;
    std::deque<MsgAnswer> answers_;
};

// MsgBox: shows a box through the installed user interface's service.
MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title);

} // namespace varnel::platform
