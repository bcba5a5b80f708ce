#pragma once
// The dialog's data-source handlers in a product environment with data sources for the tests' engines:
// a dialog whose window, registry and INI objects exist as start-up leaves them, driven one handler at
// a time.

#include "DialogScene.h"
#include "dialog/FrmPasswordWindow.h"
#include "fixtures/OdbcSandbox.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace varnel::test {

class DataSourceDialogTest : public DataSourceTest {
protected:
    DataSourceDialogTest() { load(loadedScene()); }
    ~DataSourceDialogTest() override {
        dialog.reset();
        steps.reset();
        // Windows unloaded from code go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A loaded dialog (without start-up) whose connection module starts from the scene given.
    static DialogScene loadedScene(connection::ConnectionState connection = startedScene()) {
        DialogScene scene;
        scene.connection = std::move(connection);
        scene.loaded = true;
        return scene;
    }
    void load(DialogScene scene) { makeDialog(dialog, steps, std::move(scene)); }
    const connection::ConnectionState& st() const { return steps->connection().state(); }

    // The form holds on to its steps: it goes first.
    std::unique_ptr<DialogSteps> steps;
    std::unique_ptr<FrmPassword> dialog;
};

} // namespace varnel::test
