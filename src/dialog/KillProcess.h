#pragma once
// KillProcess of the Global module: ends the maker's database-holding program when the dialog is left.

#include <string>

namespace varnel::dialog {

// Ends every running process of the calling user whose executable file name is name, compared without
// regard to case. Processes of other users are left alone.
void KillProcess(const std::string& name);

} // namespace varnel::dialog
