#pragma once
// A login form over steps of its own, both starting from one scene: what start-up or the list would
// have left in the flow's steps (connection state, registry and INI objects, the pick, the folder of
// database files) and in the form (its window, whether start-up is under way).

#include "control/DialogSteps.h"
#include "dialog/FrmPassword.h"

#include <memory>
#include <string>

namespace varnel::test {

struct DialogScene {
    connection::ConnectionState connection;
    // The window and the registry and INI objects exist, made without start-up.
    bool loaded = false;
    platform::VBBool blnFormBeingLoaded = platform::vbFalse;
    std::string m_strDatabaseFolder;
    std::string m_strChangeDBName;
    platform::VBBool m_bChangeConString = platform::vbFalse;
};

// Makes the steps and the form of a scene; a form made earlier goes first, before its steps.
inline void makeDialog(std::unique_ptr<FrmPassword>& dialog, std::unique_ptr<DialogSteps>& steps,
                       DialogScene scene = {}) {
    dialog.reset();
    DialogSteps::Scene stepsScene;
    stepsScene.connection = std::move(scene.connection);
    stepsScene.storesOpen = scene.loaded;
    stepsScene.m_strDatabaseFolder = std::move(scene.m_strDatabaseFolder);
    stepsScene.m_strChangeDBName = std::move(scene.m_strChangeDBName);
    stepsScene.m_bChangeConString = scene.m_bChangeConString;
    steps = std::make_unique<DialogSteps>(std::move(stepsScene));
    FrmPassword::Scene formScene;
    formScene.loaded = scene.loaded;
    formScene.blnFormBeingLoaded = scene.blnFormBeingLoaded;
    dialog = std::make_unique<FrmPassword>(*steps, formScene);
}

} // namespace varnel::test
