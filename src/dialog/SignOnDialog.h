#pragma once
// What the sign-on flow asks of the login dialog: the presets and switches it hands in before showing
// it, showing and unloading it, and what it reads back. The dialog hands an accepted entry to the flow's
// steps (which fill the login request: operator name, password, application path) and ends; any other
// end leaves UserCancelled set.

#include "dialog/SignOnActions.h"
#include "platform/vb/VbTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace varnel {

class SignOnDialog {
public:
    virtual ~SignOnDialog() = default;

    // The host's presets for the entry boxes, used when the dialog becomes active: the operator name, the
    // password, and how to fill the boxes with them ("0" empty both, "1" the name, "2" both).
    virtual void put_UserName(const std::string& name) = 0;
    virtual void put_Password(const std::string& password) = 0;
    virtual void put_LoginOption(const std::string& option) = 0;

    virtual void SetChangeDatabase(platform::VBBool bVal) = 0;
    virtual void DisableHybridSelect(platform::VBBool bVal) = 0;
    // The event the dialog sets when it ends; negative: none (the dialog then runs modal).
    virtual void SetUnloadEvent(std::int32_t hEvt) = 0;

    virtual void ShowModeless() = 0;
    virtual void ShowModal() = 0;
    virtual void Unload() = 0;

    virtual platform::VBBool UserCancelled() const = 0;
    // False once the operator gave up choosing a data source: the sign-on is not offered again.
    virtual bool ContinueLogin() const = 0;
};

// The login dialog FrmPassword over the flow's steps, not loaded yet.
std::unique_ptr<SignOnDialog> makeLoginDialog(SignOnActions& steps);

} // namespace varnel
