#include "components/Registration.h"

#include "components/FileLogger.h"
#include "components/LanguageService.h"
#include "components/SessionService.h"
#include "components/UtilityObjects.h"
#include "outside/Language.h"
#include "outside/Logger.h"
#include "outside/Session.h"
#include "outside/Utility.h"

namespace varnel::components {

namespace {
template <class T>
platform::Factory factoryOf() {
    return [] { return std::static_pointer_cast<platform::Object>(std::make_shared<T>()); };
}
} // namespace

void registerAll() {
    auto& registry = platform::ComponentRegistry::instance();
    registry.registerClass(outside::CLSID_Logger, [] {
        // A logger that cannot open its file is not created: tracing then drops its lines.
        try {
            return std::static_pointer_cast<platform::Object>(std::make_shared<FileLogger>());
        } catch (const std::exception&) {
            return std::shared_ptr<platform::Object>();
        }
    });
    registry.registerClass(outside::CLSID_LanguageService, factoryOf<LanguageService>());
    registry.registerClass(outside::CLSID_StringTable, factoryOf<StringTable>());
    registry.registerClass(outside::CLSID_IniReader, factoryOf<IniReader>());
    registry.registerClass(outside::CLSID_CRegistry, factoryOf<CRegistry>());
    registry.registerClass(outside::CLSID_clsIniFile, factoryOf<ClsIniFile>());
    registry.registerClass(outside::CLSID_Connector, factoryOf<Connector>());
    registerDialogComponents(registry);
    registerDataComponents(registry);
}

} // namespace varnel::components
