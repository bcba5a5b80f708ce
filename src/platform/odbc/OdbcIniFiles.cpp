#include "platform/odbc/OdbcIniFiles.h"

#include "platform/vb/Text.h"

#include <odbcinst.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

// NOTE: unixODBC exports how it names its configuration files but ships the declarations only in a
// header meant for its own build. Asking it keeps the product writing the very file it reads.
extern "C" {
BOOL _odbcinst_UserINI(char* pszFileName, BOOL bVerify);
BOOL _odbcinst_SystemINI(char* pszFileName, BOOL bVerify);
}

namespace fs = std::filesystem;

namespace varnel::platform {
namespace {

// NOTE: unixODBC reads odbc.ini lines of up to 999 characters and silently cuts longer ones.
constexpr std::size_t kOdbcMaxLine = 999;

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return isAsciiControl(static_cast<unsigned char>(c)); });
}

} // namespace

std::optional<std::string> odbcIniRefusal(const std::string& dataSource, const std::string& key,
                                          const std::string* value) {
    if (dataSource.empty() || dataSource.find_first_of("[]") != std::string::npos ||
        hasControlCharacter(dataSource))
        return "the data-source name is not allowed";
    if (key.empty() || key.find_first_of("=[;#") != std::string::npos || hasControlCharacter(key))
        return "the value name is not allowed";
    if (value && hasControlCharacter(*value))
        return "the value holds a line break or another control character";
    if (value && key.size() + 1 + value->size() > kOdbcMaxLine)
        return "the value is too long";
    return std::nullopt;
}

namespace {

fs::path askInstaller(OdbcScope scope) {
    // Large enough for the installer's longest name (FILENAME_MAX) and its terminator.
    std::vector<char> name(8192, '\0');
    if (scope == OdbcScope::System)
        _odbcinst_SystemINI(name.data(), 0);
    else
        _odbcinst_UserINI(name.data(), 0);
    return fs::path(name.data());
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(1, '=') + value : std::string();
}

} // namespace

fs::path odbcIniFile(OdbcScope scope) {
    // The installer looks the user up in the password database on every call; its answer changes only
    // with the variables that name the files and with the user, so it is asked once for each of those.
    const std::string key = std::to_string(static_cast<int>(scope)) + ":" + std::to_string(::getuid()) +
                            environmentValue("ODBCINI") + ":" + environmentValue("ODBCSYSINI") + ":" +
                            environmentValue("HOME");
    static std::mutex mutex;
    static std::map<std::string, fs::path> answers;
    {
        std::lock_guard lock(mutex);
        if (const auto found = answers.find(key); found != answers.end())
            return found->second;
    }
    fs::path file = askInstaller(scope);
    std::lock_guard lock(mutex);
    constexpr std::size_t kKept = 16; // a process meets a handful of settings, tests a few more
    if (answers.size() >= kKept)
        answers.clear();
    answers[key] = file;
    return file;
}

void updateOdbcIni(OdbcScope scope, const std::function<void(IniDocument&)>& change) {
    IniDocument::update(odbcIniFile(scope), scope == OdbcScope::System ? 0644 : 0600, change);
}

void writeDataSourceDefinition(OdbcScope scope, const std::string& name, const std::string& driver) {
    updateOdbcIni(scope, [&](IniDocument& file) {
        file.removeSection(name);
        file.set(name, "Driver", driver);
    });
}

bool removeDataSourceDefinition(OdbcScope scope, const std::string& name) {
    bool removed = false;
    updateOdbcIni(scope, [&](IniDocument& file) {
        removed = file.hasSection(name);
        file.removeSection(name);
    });
    return removed;
}

} // namespace varnel::platform
