// The two entry boxes: what typing, Enter and the focus do.

#include "dialog/FrmPassword.h"

namespace varnel {

void FrmPassword::TxtUserName_GotFocus() {}
void FrmPassword::TxtUserName_KeyPress(std::int16_t& /*KeyAscii*/) {}
void FrmPassword::TxtUserPassword_GotFocus() {}
void FrmPassword::TxtUserPassword_KeyPress(std::int16_t& /*KeyAscii*/) {}
void FrmPassword::TxtUserPassword_LostFocus() {}

} // namespace varnel
