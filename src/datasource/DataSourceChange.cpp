// Changing the data source: another SQL Server data source, or a folder of database files.

#include "dialog/FrmPassword.h"

namespace varnel {

void FrmPassword::cmdDatabase_Click() {}

} // namespace varnel
