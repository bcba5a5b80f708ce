#pragma once
// Small helpers the data-source procedures share.

#include "dialog/FrmPassword.h"
#include "dialog/FrmPasswordWindow.h"
#include "platform/Error.h"

#include <memory>

namespace varnel::datasource {

// The object behind a reference; error 91 when there is none, as the runtime raised it.
template <class T> T& object(const std::shared_ptr<T>& reference) {
    if (!reference)
        throw platform::objectVariableNotSet();
    return *reference;
}

// The box that steers the operator to the product's own tool for switching databases.
void suggestSwitchingTool();

// The dialog's window; error 91 while it is not loaded.
inline FrmPasswordWindow& form(const FrmPassword& dialog) {
    if (!dialog.window())
        throw platform::objectVariableNotSet();
    return *dialog.window();
}

} // namespace varnel::datasource
