#pragma once
// The window a dialog of the platform is modal to (where Windows takes an HWND); null for none.

class QWidget;

namespace varnel::platform {

using WindowHandle = QWidget*;

} // namespace varnel::platform
