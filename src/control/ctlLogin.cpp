/*
 * Provides the control's outward properties and methods. Construction installs the Qt user
 * interface and registers the components when none are registered yet. It then builds one
 * SignOnFlow with the platform id read from the system. Every property and method after that
 * forwards to the flow, and Variant presets are turned into strings first.
 */
#include "control/ctlLogin.h"

#include "components/Registration.h"
#include "control/SignOnFlow.h"
#include "platform/system/ProcessArguments.h"
#include "platform/system/System.h"
#include "platform/ui/QtUserInterface.h"
#include "support/ErrorHandler.h"

namespace varnel {

using support::Tracer;

namespace {

std::int32_t getVersion() {
    // The id stays 0 when the read does not complete, and the flow then treats the platform as one
    // that shows the dialog modal.
    std::int32_t platformId = 0;
    support::guarded("Login.ocx->getVersion", [&] {
        Tracer("getVersion").entry();
        platformId = platform::GetVersionExA_PlatformId();
    });
    return platformId;
}

} // namespace

ctlLogin::ctlLogin() {
    platform::ui::installQtUserInterface();
    components::registerAllWhenNoneAre();
    // UserControl_Initialize
    Tracer("UserControl_Initialize").entry();
    // The flow is built last, after the user interface and the components are in place.
    flow_ = std::make_unique<SignOnFlow>(getVersion());
    Tracer("UserControl_Initialize ").exit();
}

ctlLogin::~ctlLogin() {
    Tracer("UserControl_Terminate").entry();
}

std::int16_t ctlLogin::get_OperatorCancelled() const {
    return flow_->OperatorCancelled();
}

std::int16_t ctlLogin::get_LoginComplete() const {
    Tracer("Get LoginComplete").entry();
    return flow_->LoginComplete();
}

void ctlLogin::put_Commandline(const std::string& InputCommandLIne) {
    flow_->put_Commandline(InputCommandLIne);
    // Read once: a password the host's own arguments hold leaves what every local user sees of it.
    platform::maskPasswordArguments();
}

platform::Variant ctlLogin::Show() {
    return flow_->Show();
}

std::shared_ptr<outside::ISession>
ctlLogin::get_newSession(std::shared_ptr<outside::ISessionManager>* mySessionmanager) {
    return flow_->newSession(mySessionmanager);
}

std::string ctlLogin::ComputerName() {
    return flow_->ComputerName();
}

void ctlLogin::put_SetUserName(const platform::Variant& vNewValue) {
    // The flow creates the dialog when none exists yet, so that the preset lands in its entry box.
    flow_->put_SetUserName(platform::variantToString(vNewValue));
}

void ctlLogin::put_SetPassword(const platform::Variant& vNewValue) {
    flow_->put_SetPassword(platform::variantToString(vNewValue));
}

void ctlLogin::put_SetLogOutOPtion(const platform::Variant& vNewValue) {
    flow_->put_SetLogOutOPtion(platform::variantToString(vNewValue));
}

} // namespace varnel
