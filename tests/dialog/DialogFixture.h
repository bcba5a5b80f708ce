#pragma once
// The login form of a fresh dialog object in a whole product environment, shown offscreen and driven
// through its real widgets.

#include "dialog/FrmPassword.h"
#include "dialog/FrmPasswordWindow.h"
#include "fixtures/ProductSandbox.h"
#include "outside/Session.h"
#include "platform/ComponentRegistry.h"
#include "platform/NamedEvent.h"
#include "platform/RegistryStore.h"
#include "support/Internationalization.h"
#include "support/ModuleData.h"

#include <QApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace varnel::test {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        support::resetModuleData();
        support::InitLanguageStrings();
        request = platform::newObject<outside::IConnector>(outside::CLSID_Connector)
                      ->get_SessionManager()
                      ->get_LoginRequest();
    }

    void TearDown() override {
        if (dialog)
            dialog->Unload();
        dialog.reset();
        // Windows unloaded from code go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (event > 0)
            platform::CloseHandle(event);
    }

    // Loads and shows the dialog as the control does; with an event the dialog signals it when it ends.
    FrmPasswordWindow& show(bool withEvent = false) {
        if (!dialog)
            dialog = std::make_unique<FrmPassword>();
        if (withEvent && event <= 0) {
            event = platform::CreateEventA("DialogTest." + std::to_string(::getpid()));
            platform::ResetEvent(event);
        }
        dialog->Component(request);
        dialog->SetUnloadEvent(withEvent ? event : -1);
        dialog->ShowModeless();
        FrmPasswordWindow* window = dialog->window();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return *window;
    }

    bool eventSignalled() const {
        return event > 0 && platform::WaitForSingleObject(event, 0) == platform::WAIT_OBJECT_0;
    }

    static std::string registryValue(const std::string& key, const std::string& name) {
        return platform::RegistryStore::getValue(key, name).value_or("<missing>");
    }

    ProductSandbox sandbox;
    std::shared_ptr<outside::ILoginRequest> request;
    std::unique_ptr<FrmPassword> dialog;
    std::int32_t event = 0;
};

} // namespace varnel::test
