// The stored connection settings of the product databases.

#include "dialog/FrmPassword.h"

namespace varnel {

platform::VBBool FrmPassword::InitConnectionString() { return platform::vbFalse; }
platform::Variant FrmPassword::ParseConnectionString(std::string /*strConnectOut*/, odbcSettings& /*settings*/) {
    return false;
}
std::string FrmPassword::FormConnectionString(odbcSettings& /*settings*/) { return "False"; }
platform::VBBool FrmPassword::SetConnectionString(const std::string& /*strCn*/) { return platform::vbFalse; }

} // namespace varnel
