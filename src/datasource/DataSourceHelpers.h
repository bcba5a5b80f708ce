#pragma once
// Small helpers the data-source procedures share.

#include "dialog/FrmPassword.h"
#include "dialog/FrmPasswordWindow.h"
#include "platform/Error.h"

#include <memory>

namespace varnel::datasource {

inline constexpr std::int32_t kObjectVariableNotSet = 91;
inline constexpr std::int32_t kInvalidPropertyValue = 380;

// The object behind a reference; error 91 when there is none, as the runtime raised it.
template <class T> T& object(const std::shared_ptr<T>& reference) {
    if (!reference)
        throw platform::Error(kObjectVariableNotSet, "Object variable or With block variable not set");
    return *reference;
}

// The dialog's window; error 91 while it is not loaded.
inline FrmPasswordWindow& form(const FrmPassword& dialog) {
    if (!dialog.window())
        throw platform::Error(kObjectVariableNotSet, "Object variable or With block variable not set");
    return *dialog.window();
}

} // namespace varnel::datasource
