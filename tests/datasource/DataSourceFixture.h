#pragma once
// A product environment with the dialog object, its registry and INI objects, a scripted data-source
// prompt and file dialog, and a fresh connection state; plus data sources for the tests' engines:
// SQLite files, and the PostgreSQL server the test command starts (skipped without one).

#include "dialog/FrmPassword.h"
#include "platform/DataSourcePrompt.h"
#include "platform/FileDialog.h"
#include "support/ProductSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::test {

// The PostgreSQL server of the test command (VARNEL_TEST_PG_HOST, _PORT, _USER, _PASSWORD).
inline constexpr const char* kNoPostgres = "no PostgreSQL server: VARNEL_TEST_PG_HOST, _PORT, _USER and "
                                           "_PASSWORD are not set (scripts/test.sh sets them)";

struct PostgresServer {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    static std::optional<PostgresServer> fromEnvironment();
};

class DataSourceTest : public ::testing::Test {
protected:
    DataSourceTest();
    ~DataSourceTest() override;

    // A data source over a new SQLite file in the sandbox (folder drive_c/data); returns the file.
    std::filesystem::path addSqliteDataSource(const std::string& name = "SqlVarnel");
    // A data source on a database of the test PostgreSQL server (psqlODBC).
    void addPostgresDataSource(const PostgresServer& server, const std::string& name = "SqlVarnel",
                               const std::string& database = "master");
    // A value of the user or system odbc.ini, read from the file.
    std::optional<std::string> odbcIniValue(const std::string& section, const std::string& key,
                                            bool system = true) const;
    // A value of the product registry file.
    std::string registryValue(const std::string& key, const std::string& value) const;

    // The cache file c:\varnel\cache\odbc.con as a host path; the connect uses that folder.
    std::filesystem::path cacheFile() const;
    // Texts of the message boxes shown so far.
    std::vector<std::string> boxTexts();

    ProductSandbox sandbox;
    std::shared_ptr<platform::ScriptedDataSourcePrompt> prompt =
        std::make_shared<platform::ScriptedDataSourcePrompt>();
    std::shared_ptr<platform::ScriptedFileDialog> files = std::make_shared<platform::ScriptedFileDialog>();
    std::unique_ptr<FrmPassword> dialog;
};

} // namespace varnel::test
