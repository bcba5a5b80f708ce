#pragma once
// The compatibility library as the sign-on validation calls it: loaded from the folder the product
// setting [Compatibility] Folder names, else from DLL beside the folder of the product's own libraries
// (..\DLL of the component's folder, never of the process's current folder).

#include "platform/system/DynamicLibrary.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace varnel::connection {

class CompatibilityLibrary {
public:
    // Raises error 53 when the library cannot be loaded, 453 when it lacks a function.
    CompatibilityLibrary();

    std::int16_t IsCompatibleDatabase(const std::string& server, const std::string& database,
                                      const std::string& user, const std::string& password,
                                      std::int16_t winAuth) const;
    std::int16_t IsPrivilegedClient(const std::string& connectionString, const std::string& database) const;

    // Where the library is looked for.
    static std::filesystem::path file();

private:
    platform::DynamicLibrary library_;
};

} // namespace varnel::connection
