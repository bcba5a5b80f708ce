#include "connection/ConnectionModule.h"

#include "platform/vb/Error.h"

namespace varnel::connection {

ConnectionModule::ConnectionModule(ConnectionState scene) : state_(std::move(scene)) {}

ConnectionModule::~ConnectionModule() = default;

void ConnectionModule::useObjects(std::shared_ptr<outside::IRegistry> registry,
                                  std::shared_ptr<outside::IIniFile> ini) {
    m_objReg = std::move(registry);
    m_objIni = std::move(ini);
}

outside::IRegistry& ConnectionModule::registry() const {
    return platform::required(m_objReg);
}

outside::IIniFile& ConnectionModule::ini() const {
    return platform::required(m_objIni);
}

void ConnectHandles::release(bool disconnect, bool freeConnection, bool freeEnvironment) noexcept {
    if (disconnect && mODBCConnected != 0 && SQL_SUCCEEDED(SQLDisconnect(hdbc)))
        mODBCConnected = 0;
    if (freeConnection && hdbc != SQL_NULL_HDBC) {
        SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        hdbc = SQL_NULL_HDBC;
    }
    if (freeEnvironment && henv != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, henv);
        henv = SQL_NULL_HENV;
    }
}

} // namespace varnel::connection
