/*
 * Holds the connection module's shared state and its registry and INI objects, and routes registry
 * reads and writes through those objects.
 */
#include "connection/ConnectionModule.h"

#include "platform/odbc/Odbc.h"
#include "platform/vb/Error.h"

namespace varnel::connection {

ConnectionModule::ConnectionModule(ConnectionState scene) : state_(std::move(scene)) {}

ConnectionModule::~ConnectionModule() = default;

void ConnectionModule::useObjects(std::shared_ptr<outside::IRegistry> registry,
                                  std::shared_ptr<outside::IIniFile> ini) {
    // Every later registry() and ini() call uses the replacement objects.
    m_objReg = std::move(registry);
    m_objIni = std::move(ini);
}

// Also false when no connection object has been made.
bool ConnectionModule::connected() const {
    return odbc_ && odbc_->connected();
}

std::string ConnectionModule::registryValue(const std::string& key, const std::string& name) const {
    outside::IRegistry& reg = registry();
    // put_Key and GetValue act on the one shared object, so the two steps must stay together.
    reg.put_Key(key);
    return reg.GetValue(name);
}

void ConnectionModule::setRegistryValue(const std::string& key, const std::string& name,
                                        const std::string& value) {
    outside::IRegistry& reg = registry();
    reg.put_Key(key);
    reg.SetValue(name, value);
}

outside::IRegistry& ConnectionModule::registry() const {
    return platform::required(m_objReg);
}

outside::IIniFile& ConnectionModule::ini() const {
    return platform::required(m_objIni);
}

} // namespace varnel::connection
