#pragma once
// The dialog's data-source handlers in a product environment with data sources for the tests' engines:
// a dialog whose window, registry and INI objects exist as start-up leaves them, driven one handler at
// a time.

#include "dialog/FrmPassword.h"
#include "dialog/FrmPasswordWindow.h"
#include "fixtures/OdbcSandbox.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace varnel::test {

class DataSourceDialogTest : public DataSourceTest {
protected:
    ~DataSourceDialogTest() override {
        dialog.reset();
        // Windows unloaded from code go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A loaded dialog (without start-up) whose connection module starts from the scene given.
    static FrmPassword::Scene loadedScene(connection::ConnectionState connection = startedScene()) {
        FrmPassword::Scene scene;
        scene.connection = std::move(connection);
        scene.loaded = true;
        return scene;
    }
    void load(FrmPassword::Scene scene) {
        dialog.reset();
        dialog = std::make_unique<FrmPassword>(std::move(scene));
    }
    const connection::ConnectionState& st() const { return dialog->connection().state(); }

    std::unique_ptr<FrmPassword> dialog = std::make_unique<FrmPassword>(loadedScene());
};

} // namespace varnel::test
