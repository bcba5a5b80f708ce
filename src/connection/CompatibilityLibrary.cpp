/*
 * Finds, vets and loads the compatibility library, then calls its two functions for sign-on
 * validation. file() works out the path from the product setting or the component folder.
 * trusted() refuses a file that others could change. The constructor loads the checked path and
 * resolves both entry points once, so a foreign library fails at construction. Each later call
 * looks its function up again by name and passes the strings on as C strings.
 */
#include "connection/CompatibilityLibrary.h"

#include "outside/Compatibility.h"
#include "outside/ProductSettings.h"
#include "platform/system/DynamicLibrary.h"
#include "platform/system/Paths.h"
#include "platform/system/System.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

namespace varnel::connection {

std::filesystem::path CompatibilityLibrary::file() {
    // A setting that is blank after trimming counts as none, and the default folder is used.
    const std::string folder =
        platform::trimBlanks(outside::readSetting(outside::settings::CompatibilityFolder));
    const std::filesystem::path base = folder.empty()
                                           ? std::filesystem::path(platform::componentFolder()) / ".." / "DLL"
                                           : platform::toHostPath(folder);
    // lexically_normal folds the ".." without touching the disk: a component folder /opt/p/bin
    // gives /opt/p/DLL/ followed by the library's file name.
    return (base / outside::kCompatibilityLibraryFile).lexically_normal();
}

namespace {

// The library is loaded only from where nobody but its owner and root can change it: a folder named in
// the product INI might be anybody's.
std::filesystem::path trusted(const std::filesystem::path& file) {
    // Any non-empty reason from changeableByOthers refuses the file as error 53 (file not found),
    // so a path that anyone could replace is never loaded.
    if (const std::string problem = platform::changeableByOthers(file); !problem.empty())
        throw platform::Error(platform::errnum::FileNotFound,
                              "File not found: " + file.string() + " is not loaded, since " + problem);
    return file;
}

} // namespace

// trusted runs in the member initialiser, so the check is made before library_ loads anything.
CompatibilityLibrary::CompatibilityLibrary() : library_(trusted(file())) {
    // Both functions are looked up at once: a library without them is not the product's.
    library_.function<outside::IsCompatibleDatabaseFunction>(outside::kIsCompatibleDatabase);
    library_.function<outside::IsPrivilegedClientFunction>(outside::kIsPrivilegedClient);
}

std::int16_t CompatibilityLibrary::IsCompatibleDatabase(const std::string& server,
                                                        const std::string& database, const std::string& user,
                                                        const std::string& password,
                                                        std::int16_t winAuth) const {
    const auto function =
        library_.function<outside::IsCompatibleDatabaseFunction>(outside::kIsCompatibleDatabase);
    return function(server.c_str(), database.c_str(), user.c_str(), password.c_str(), winAuth);
}

std::int16_t CompatibilityLibrary::IsPrivilegedClient(const std::string& connectionString,
                                                      const std::string& database) const {
    const auto function =
        library_.function<outside::IsPrivilegedClientFunction>(outside::kIsPrivilegedClient);
    return function(connectionString.c_str(), database.c_str());
}

} // namespace varnel::connection
