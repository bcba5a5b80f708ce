// The dialog's settings procedures against the real registry and INI stores.

#include "DialogFixture.h"

#include "fixtures/TempDir.h"
#include "outside/Utility.h"
#include "platform/Paths.h"
#include "platform/ProfileStrings.h"

#include <optional>

using namespace varnel;

namespace {

constexpr const char* kShell = "Software\\Ostrane\\VARNEL\\Shell";

class SettingsTest : public test::DialogTest {
protected:
    // A dialog whose data-source kind is gODBC; loaded as start-up leaves it (registry and INI objects).
    static std::unique_ptr<FrmPassword> form(std::int16_t gODBC, bool loaded = true,
                                             std::string databaseFolder = {}) {
        FrmPassword::Scene scene;
        scene.connection.gODBC = gODBC;
        scene.loaded = loaded;
        scene.m_strDatabaseFolder = std::move(databaseFolder);
        return std::make_unique<FrmPassword>(std::move(scene));
    }
    std::string downloadIni(const std::string& key) {
        std::string buffer(255, '\0');
        const auto length =
            platform::GetPrivateProfileStringA("database", key, "<missing>", buffer, 255, "download.ini");
        return buffer.substr(0, length);
    }
};

} // namespace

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
        const auto dialog = form(c.before);
        dialog->EnableHybrid();
        EXPECT_EQ(dialog->connection().state().gODBC, c.after);
    }
    EXPECT_NE(sandbox.traceText().find("GetHybridOption: ERROR 6: Overflow"), std::string::npos);
    EXPECT_NE(sandbox.traceText().find("m_objReg.Key =  Software\\Ostrane\\VARNEL\\Shell"),
              std::string::npos);

    const auto unloaded = form(0, false); // start-up never made its registry object
    platform::RegistryStore::setValue(kShell, "DBProvider", "1");
    unloaded->EnableHybrid();
    EXPECT_EQ(unloaded->connection().state().gODBC, 0);
}

TEST_F(SettingsTest, UpdateRegistryStoresTheHybridOptionAsText) {
    FrmPassword hybridOption;
    hybridOption.UpdateRegistry(0);
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "0");
    hybridOption.UpdateRegistry(1);
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "1");
    EXPECT_TRUE(sandbox.messageBoxes().shown().empty());

    platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_CRegistry);
    hybridOption.UpdateRegistry(0);
    ASSERT_EQ(sandbox.messageBoxes().shown().size(), 1u);
    const auto& box = sandbox.messageBoxes().shown()[0];
    EXPECT_EQ(box.text, "ActiveX component can't create object");
    EXPECT_EQ(box.icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(box.title, support::kDefaultMessageTitle);
    EXPECT_EQ(registryValue("Software\\Ostrane\\VARNEL", "Hybrid"), "1");
}

TEST_F(SettingsTest, SetOdbcWritesTheProviderIntoDownloadIni) {
    EXPECT_EQ(form(1, false)->SetODBC(), platform::vbTrue);
    EXPECT_EQ(downloadIni("ODBC"), "1");
    EXPECT_EQ(form(0, false)->SetODBC(), platform::vbTrue);
    EXPECT_EQ(downloadIni("ODBC"), "0");
    EXPECT_NE(test::readFile(platform::windowsFolder() / "download.ini").find("ODBC=0"), std::string::npos);

    // A Windows folder that is a file cannot hold download.ini.
    std::filesystem::remove_all(platform::windowsFolder());
    test::writeFile(platform::windowsFolder(), "");
    EXPECT_EQ(form(0, false)->SetODBC(), platform::vbFalse);
}

TEST_F(SettingsTest, SetMdbPathWritesTheFolderIntoBothStores) {
    const auto dialog = form(0, true, "c:\\data\\varnel\\");
    EXPECT_EQ(dialog->SetMDBPath(dialog->databaseFolder()), platform::vbTrue);
    EXPECT_EQ(platform::IniDocument(sandbox.dir() / "varnel.ini").get("database", "mdbpath"),
              "c:\\data\\varnel\\");
    EXPECT_EQ(downloadIni("mdbpath"), "c:\\data\\varnel\\");

    FrmPassword withoutIni;
    EXPECT_EQ(withoutIni.SetMDBPath("c:\\other\\"), platform::vbFalse);
    EXPECT_EQ(downloadIni("mdbpath"), "c:\\data\\varnel\\") << "the first failing step ends the procedure";
    EXPECT_NE(sandbox.traceText().find("SetMDBPath: ERROR 91"), std::string::npos);
}
