#pragma once
// The login form of a fresh dialog object in a whole product environment, shown offscreen and driven
// through its real widgets.

#include "DialogScene.h"
#include "dialog/FrmPasswordWindow.h"
#include "fixtures/DatabaseListDouble.h"
#include "fixtures/OdbcSandbox.h"
#include "outside/Session.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/stores/RegistryStore.h"
#include "platform/system/NamedEvent.h"
#include "support/Internationalization.h"
#include "support/ModuleData.h"

#include <QApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace varnel::test {

// The login form in a product environment with the data sources of the tests' engines, a scripted
// data-source prompt and file dialog.
class DialogTest : public DataSourceTest {
protected:
    explicit DialogTest(const std::optional<components::ServerDatabase>& server = std::nullopt)
        : DataSourceTest(server) {}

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
        steps.reset();
        // Windows unloaded from code go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (event > 0)
            platform::CloseHandle(event);
    }

    // Loads and shows the dialog as the control does; with an event the dialog signals it when it ends.
    FrmPasswordWindow& show(bool withEvent = false) {
        if (!dialog)
            makeDialog(dialog, steps);
        if (withEvent && event <= 0) {
            event = platform::CreateEventA("DialogTest." + std::to_string(::getpid()));
            platform::ResetEvent(event);
        }
        steps->Component(request.get());
        dialog->SetUnloadEvent(withEvent ? event : -1);
        dialog->ShowModeless();
        FrmPasswordWindow* window = dialog->window();
        if (!window)
            throw std::runtime_error("the dialog did not load");
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return *window;
    }

    // The SQL Server provider, over a SQLite data source for the product's connect, with the server's
    // database list played by a test double (no SQL Server can run here).
    std::shared_ptr<DatabaseListScript> serverProvider(std::vector<std::optional<std::string>> databases) {
        platform::RegistryStore::setValue("Software\\Ostrane\\VARNEL\\Shell", "DBProvider", "1");
        addSqliteDataSource();
        auto script = std::make_shared<DatabaseListScript>();
        script->rows = std::move(databases);
        DatabaseListRecordsetDouble::install(script);
        return script;
    }

    bool eventSignalled() const {
        return event > 0 && platform::WaitForSingleObject(event, 0) == platform::WAIT_OBJECT_0;
    }

    std::shared_ptr<outside::ILoginRequest> request;
    // The form holds on to its steps: it goes first.
    std::unique_ptr<DialogSteps> steps;
    std::unique_ptr<FrmPassword> dialog;
    std::int32_t event = 0;
};

} // namespace varnel::test
