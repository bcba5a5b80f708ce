#pragma once
// A whole product environment for one test: product root, ODBC sandbox with the SQLite driver, the
// product database, the components registered, and a scripted message box. Nothing outside the
// temporary folder is touched; the environment variables are put back at the end.

#include "platform/MessageBox.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace varnel::test {

class ProductSandbox {
public:
    ProductSandbox();
    ~ProductSandbox();

    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path databaseFile() const;
    platform::ScriptedMessageBox& messageBoxes() { return *messageBoxes_; }

    // Adds an operator to the product database.
    void addOperator(const std::string& name, const std::string& password);
    // Rows of the sign_ons table as "context|operator|time|computer".
    std::vector<std::string> signOns() const;
    // The trace file's whole text.
    std::string traceText() const;

private:
    TempDir dir_;
    struct SavedEnvironment;
    std::unique_ptr<SavedEnvironment> saved_;
    std::shared_ptr<platform::ScriptedMessageBox> messageBoxes_;
};

} // namespace varnel::test
