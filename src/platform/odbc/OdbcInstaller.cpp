#include "platform/odbc/OdbcInstaller.h"

#include <odbcinst.h>

namespace varnel::platform {

bool SQLConfigDataSource(DataSourceRequest request, const std::string& driver,
                         const std::string& attributes) {
    // The installer reads pairs up to an empty one: the list ends in two NULs at least.
    const std::string list = attributes + std::string(2, '\0');
    return ::SQLConfigDataSource(nullptr, static_cast<WORD>(request), driver.c_str(), list.c_str()) != 0;
}

} // namespace varnel::platform
