#pragma once
// The six parts of one ODBC connection string, in their order.

#include <string>

namespace varnel::connection {

struct odbcSettings {
    std::string strUserName;    // UID=
    std::string strPassWord;    // PWD=
    std::string strDSNName;     // DSN=
    std::string strServerName;  // Server=
    std::string strDatabase;    // DATABASE=
    std::string strTrustedConn; // Trusted_Connection=
};

} // namespace varnel::connection
