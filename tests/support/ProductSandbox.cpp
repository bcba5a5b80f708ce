/*
 * Builds a complete product environment in a temporary folder for one test and takes it down
 * again. The constructor first saves four environment variables, then sets up the product
 * environment in the folder, registers the components and installs a scripted message box. The
 * destructor undoes this in reverse: it drops the logger and the message box service, then puts
 * each variable back or removes it when it had been unset. `signOns` reads the product database
 * through the `Download` data source, and `traceText` reads the login trace file.
 */
#include "support/ProductSandbox.h"

#include "components/ProductEnvironment.h"
#include "components/Registration.h"
#include "platform/Odbc.h"
#include "support/Trace.h"

#include <cstdlib>

namespace varnel::test {

namespace {
constexpr const char* kVariables[] = {"VARNEL_ROOT", "ODBCSYSINI", "ODBCINI", "HOME"};
}

struct ProductSandbox::SavedEnvironment {
    std::string values[4];
    bool present[4] = {};
};

ProductSandbox::ProductSandbox()
    : saved_(std::make_unique<SavedEnvironment>()),
      messageBoxes_(std::make_shared<platform::ScriptedMessageBox>()) {
    for (int i = 0; i < 4; ++i) {
        if (const char* v = std::getenv(kVariables[i])) {
            saved_->values[i] = v;
            saved_->present[i] = true;
        }
    }
    // The variables are saved before this call so the destructor can restore whatever it changes.
    components::initProductEnvironment(dir_.path());
    components::registerAll();
    platform::setMessageBoxService(messageBoxes_);
}

ProductSandbox::~ProductSandbox() {
    // A logger created during the test is released here, so none outlives the sandbox's folder.
    support::releaseLogger();
    platform::setMessageBoxService(nullptr);
    for (int i = 0; i < 4; ++i) {
        if (saved_->present[i])
            setenv(kVariables[i], saved_->values[i].c_str(), 1);
        else
            unsetenv(kVariables[i]);
    }
}

std::filesystem::path ProductSandbox::databaseFile() const {
    return dir_.path() / "drive_c/varnel/database/Download.mdb";
}

void ProductSandbox::addOperator(const std::string& name, const std::string& password) {
    components::addOperator(name, password);
}

std::vector<std::string> ProductSandbox::signOns() const {
    platform::OdbcConnection db;
    db.connect("DSN=Download;");
    platform::OdbcStatement query(db);
    query.execute("SELECT context_id, operator_name, session_time, computer_name FROM sign_ons");
    std::vector<std::string> rows;
    while (query.fetch()) {
        std::string row;
        for (SQLUSMALLINT c = 1; c <= 4; ++c)
            row += (c > 1 ? "|" : "") + query.text(c).value_or("");
        rows.push_back(row);
    }
    return rows;
}

// A missing trace file reads as empty text.
std::string ProductSandbox::traceText() const { return readFile(dir_.path() / "log" / "login.log"); }

} // namespace varnel::test
