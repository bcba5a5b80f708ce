#pragma once
// The compatibility library of the product database ("..\DLL\Dovrin.dll" of the Windows product): a
// shared library in the folder DLL beside the folder of the component's own library, loaded at run
// time. Its two functions take and give C types.

#include <cstdint>

namespace varnel::outside {

// The library's file name in its folder.
inline constexpr const char* kCompatibilityLibraryFile = "Dovrin.so";

// 1: the database may be used; 0: the database is not valid (no product database, or a version this
// release does not take); -1 or -2: no connection to the database server (-2: the login was refused);
// other values: no connection to the database. An empty server names the product database over local
// files.
using IsCompatibleDatabaseFunction = std::int16_t (*)(const char* server, const char* database,
                                                      const char* user, const char* password,
                                                      std::int16_t winAuth);
inline constexpr const char* kIsCompatibleDatabase = "IsCompatibleDatabase";

// Non-zero when the SQL user of the product's connection string may read the operators and record
// sign-ons in the database; 0 when not (or when it cannot be asked). A string without a server names the
// product database over local files, whose owner may do everything.
using IsPrivilegedClientFunction = std::int16_t (*)(const char* connectionString, const char* database);
inline constexpr const char* kIsPrivilegedClient = "IsPrivilegedClient";

} // namespace varnel::outside
