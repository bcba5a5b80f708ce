// The dialog's settings procedures against the real registry and INI stores.

#include "DialogFixture.h"

#include "fixtures/TempDir.h"
#include "outside/Utility.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/system/Paths.h"

#include <optional>

using namespace varnel;

namespace {

// The registry key that holds the DBProvider value.
constexpr const char* kShell = "Software\\Ostrane\\VARNEL\\Shell";

class SettingsTest : public test::DialogTest {
protected:
    // A dialog whose data-source kind is gODBC; loaded as start-up leaves it (registry and INI objects).
    // The flow's steps behind the dialog, with the data-source kind gODBC; with the registry and INI
    // objects start-up makes when loaded.
    static std::unique_ptr<DialogSteps> stepsAt(std::int16_t gODBC, bool loaded = true,
                                                std::string databaseFolder = {}) {
        // loaded false leaves the registry and INI objects unmade, as if start-up had never run.
        // databaseFolder becomes the folder the flow reports.
        DialogSteps::Scene scene;
        scene.connection.gODBC = gODBC;
        scene.storesOpen = loaded;
        scene.m_strDatabaseFolder = std::move(databaseFolder);
        return std::make_unique<DialogSteps>(std::move(scene));
    }
    // Reads one key from the [database] section of download.ini into a fixed 255-character buffer,
    // with "<missing>" as the fallback. The substr trims the buffer to the returned length,
    // dropping its trailing NULs.
    std::string downloadIni(const std::string& key) {
        std::string buffer(255, '\0');
        const auto length =
            platform::GetPrivateProfileStringA("database", key, "<missing>", buffer, 255, "download.ini");
        return buffer.substr(0, length);
    }
};

} // namespace

// A numeric value is rounded to an integer: nonzero gives 1 and zero gives 0. For example, "0.6"
// and "1.5" give 1 while "0.5" gives 0, and " 2 " is read despite its spaces. An empty, missing or
// non-numeric value leaves the flag as it was.
TEST_F(SettingsTest, TheProviderValueDecidesTheDataSourceKind) {
    struct Case {
        std::optional<std::string> stored; // nullopt: no value
        std::int16_t before;
        std::int16_t after;
    };
    const Case cases[] = {
        {"1", 0, 1},          {"7", 0, 1},   {"0", 1, 0},           {"-3", 1, 0}, {"0.6", 0, 1},
        {"0.5", 1, 0},        {"1.5", 0, 1}, {" 2 ", 0, 1},         {"", 1, 1},   {"", 0, 0},
        {std::nullopt, 1, 1}, {"SQL", 1, 1}, {"99999999999", 1, 1}, // too big for a 32-bit integer: an error,
                                                                    // traced, the flag kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<no value>"));
        if (c.stored)
            platform::RegistryStore::setValue(kShell, "DBProvider", *c.stored);
        else
            platform::RegistryStore::deleteValue(kShell, "DBProvider");
        // A fresh flow for each case, so before is the only starting state.
        const auto flow = stepsAt(c.before);
        flow->EnableHybrid();
        EXPECT_EQ(flow->connection().state().gODBC, c.after);
    }
    EXPECT_NE(sandbox.traceText().find("GetHybridOption: ERROR 6: Overflow"), std::string::npos);
    EXPECT_NE(sandbox.traceText().find("m_objReg.Key =  Software\\Ostrane\\VARNEL\\Shell"),
              std::string::npos);

    // Without the registry object, EnableHybrid reads nothing, and the flag stays 0 even though
    // DBProvider is "1".
    const auto unloaded = stepsAt(0, false); // start-up never made its registry object
    platform::RegistryStore::setValue(kShell, "DBProvider", "1");
    unloaded->EnableHybrid();
    EXPECT_EQ(unloaded->connection().state().gODBC, 0);
}

// UpdateRegistry answers with an optional notice only when it fails; the lambda shows that notice
// the way OK would.
TEST_F(SettingsTest, UpdateRegistryStoresTheHybridOptionAsText) {
    DialogSteps hybridOption;
    // What it answers is shown as OK shows it.
    const auto update = [&](std::int16_t option) {
        if (const auto notice = hybridOption.UpdateRegistry(option))
            NoticeBoxes().show(*notice);
    };
    update(0);
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "0");
    update(1);
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "1");
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());

    // With the registry class gone, the write fails. The bare error description appears with an
    // exclamation icon, and the stored value is still the "1" from before.
    platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_CRegistry);
    update(0);
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    const auto& box = sandbox.messageBoxes().shown()[0];
    EXPECT_EQ(box.text, "ActiveX component can't create object");
    EXPECT_EQ(box.icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(box.title, support::kDefaultMessageTitle);
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "1");
}

// SetODBC writes the flag as the ODBC key of download.ini in the Windows folder and returns
// vbTrue. The raw file check confirms the text really reached the file.
TEST_F(SettingsTest, SetOdbcWritesTheProviderIntoDownloadIni) {
    EXPECT_EQ(stepsAt(1, false)->SetODBC(), platform::vbTrue);
    EXPECT_EQ(downloadIni("ODBC"), "1");
    EXPECT_EQ(stepsAt(0, false)->SetODBC(), platform::vbTrue);
    EXPECT_EQ(downloadIni("ODBC"), "0");
    EXPECT_NE(test::readFile(platform::windowsFolder() / "download.ini").find("ODBC=0"), std::string::npos);

    // A Windows folder that is a file cannot hold download.ini.
    std::filesystem::remove_all(platform::windowsFolder());
    // The Windows folder becomes a plain file, so download.ini cannot be written and SetODBC
    // returns vbFalse.
    test::writeFile(platform::windowsFolder(), "");
    EXPECT_EQ(stepsAt(0, false)->SetODBC(), platform::vbFalse);
}

// SetMDBPath writes the folder to mdbpath in both varnel.ini and download.ini. A default
// DialogSteps has no INI object, so it fails with error 91 before download.ini is touched, and
// that file keeps the earlier path.
TEST_F(SettingsTest, SetMdbPathWritesTheFolderIntoBothStores) {
    const auto flow = stepsAt(0, true, "c:\\data\\varnel\\");
    EXPECT_EQ(flow->SetMDBPath(flow->databaseFolder()), platform::vbTrue);
    EXPECT_EQ(platform::IniDocument(sandbox.dir() / "varnel.ini").get("database", "mdbpath"),
              "c:\\data\\varnel\\");
    EXPECT_EQ(downloadIni("mdbpath"), "c:\\data\\varnel\\");

    DialogSteps withoutIni;
    EXPECT_EQ(withoutIni.SetMDBPath("c:\\other\\"), platform::vbFalse);
    EXPECT_EQ(downloadIni("mdbpath"), "c:\\data\\varnel\\") << "the first failing step ends the procedure";
    EXPECT_NE(sandbox.traceText().find("SetMDBPath: ERROR 91"), std::string::npos);
}
