// The server's database list and the operator's pick.

#include "dialog/FrmPassword.h"

namespace varnel {

platform::VBBool FrmPassword::SetOdbcCon(std::int32_t& /*lConnectionStatus*/, platform::VBBool& /*bNewDatabase*/) {
    return platform::vbFalse;
}
void FrmPassword::ChangeDBName(std::string /*StrDB*/) {}
void FrmPassword::cmbDatabase_Click() {}
void FrmPassword::cmbDatabase_Change() {}
void FrmPassword::chkProvider_Click() {}

} // namespace varnel
