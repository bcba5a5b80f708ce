// The two entry boxes: what typing, Enter and the focus do.

#include "dialog/FrmPassword.h"

#include "dialog/FrmPasswordWindow.h"
#include "platform/vb/Text.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace varnel {

namespace {

constexpr std::int16_t kApostrophe = 39;
constexpr std::int16_t kEnter = 13;

// A character code turned to upper case by the one rule the product has for operator names; characters
// without a single upper-case form (and codes of no character) stay as they are.
std::int16_t upperKey(std::int16_t keyAscii) {
    const auto code = static_cast<char16_t>(keyAscii);
    if (code >= 0xD800 && code <= 0xDFFF)
        return keyAscii;
    const char32_t upper = platform::unicodeUpper(static_cast<char32_t>(code));
    return upper > 0xFFFF ? keyAscii : static_cast<std::int16_t>(upper);
}

} // namespace

void FrmPassword::TxtUserName_GotFocus() {
    auto* box = window_->TxtUserName;
    if (!box->text().isEmpty())
        box->setSelection(0, box->maxLength());
}

void FrmPassword::TxtUserName_KeyPress(std::int16_t& KeyAscii) {
    support::guarded(
        "TxtUserName_KeyPress",
        [&] {
            if (KeyAscii == kApostrophe)
                KeyAscii = 0;
            window_->lblMessage2->setVisible(false);
            if (flow_.dataSourceKind() != 0)
                window_->lbDSNname->setVisible(true);
            if (KeyAscii != kEnter)
                KeyAscii = upperKey(KeyAscii);
            if (KeyAscii != kEnter)
                return;
            if (!window_->TxtUserName->text().isEmpty()) {
                window_->TxtUserPassword->setFocus();
                KeyAscii = 0;
            } else {
                show(support::Notice::of(support::NoticeKind::OperatorNameMissing));
                window_->TxtUserName->setFocus();
            }
        },
        [](const platform::Error& err) { criticalBox(err, "TxtUserName_KeyPress"); });
}

void FrmPassword::TxtUserPassword_GotFocus() {
    auto* box = window_->TxtUserPassword;
    box->setSelection(0, box->maxLength());
    window_->BtnOK->setDefault(true);
}

void FrmPassword::TxtUserPassword_KeyPress(std::int16_t& KeyAscii) {
    if (KeyAscii == kApostrophe)
        KeyAscii = 0;
    if (KeyAscii != kEnter)
        KeyAscii = upperKey(KeyAscii);
}

void FrmPassword::TxtUserPassword_LostFocus() {
    window_->BtnOK->setDefault(false);
}

// The trap raises it for every F1; it has no steps of its own, the help topic is the trap's work.
void FrmPassword::F1KeyTrap1_KeyDown(std::int16_t& /*KeyCode*/, std::int16_t& /*Shift*/) {}

} // namespace varnel
