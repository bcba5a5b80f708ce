// The dialog's settings: the provider kind, the hybrid option, the database folder.

#include "dialog/FrmPassword.h"

namespace varnel {

void FrmPassword::EnableHybrid() {}
platform::Variant FrmPassword::GetHybridOption() { return {}; }
void FrmPassword::UpdateRegistry(std::int16_t /*nHybridOption*/) {}
platform::VBBool FrmPassword::SetODBC() { return platform::vbFalse; }
platform::VBBool FrmPassword::SetMDBPath(const std::string& /*path*/) { return platform::vbFalse; }

} // namespace varnel
