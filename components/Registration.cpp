/*
 * Fills the process-wide component registry with one factory per class id, each making a new
 * instance of the implementing class as a shared platform::Object. registerAll adds every class
 * unconditionally. registerAllWhenNoneAre runs it under a static mutex and only while the registry
 * is empty, so concurrent first callers fill it once.
 */
#include "components/Registration.h"

#include "components/session/DatabaseSubscriber.h"
#include "components/session/FileLogger.h"
#include "components/session/HelpComponents.h"
#include "components/session/LanguageService.h"
#include "components/session/MessageTexts.h"
#include "components/session/SessionService.h"
#include "components/session/UtilityObjects.h"
#include "outside/Language.h"
#include "outside/Logger.h"
#include "outside/Session.h"
#include "outside/Utility.h"

#include <mutex>

namespace varnel::components {

namespace {
// Each call of the returned factory makes a new T. T must be default-constructible and convertible
// to platform::Object.
template <class T> platform::Factory factoryOf() {
    return [] { return std::static_pointer_cast<platform::Object>(std::make_shared<T>()); };
}
} // namespace

void registerAll() {
    auto& registry = platform::ComponentRegistry::instance();
    registry.registerClass(outside::CLSID_Logger, [] {
        // A logger that cannot open its file is not created: tracing then drops its lines.
        try {
            // Only exceptions derived from std::exception become an empty pointer; any other
            // exception leaves the factory.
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
    registry.registerClass(outside::CLSID_MessageText, factoryOf<MessageText>());
    registry.registerClass(outside::CLSID_HelpObject, factoryOf<HelpObject>());
    // This one is keyed by a program id rather than a class id, through the same registerClass
    // call.
    registry.registerClass(outside::PROGID_F1KeyTrap, factoryOf<F1KeyTrap>());
    registry.registerClass(outside::CLSID_DBSubscriber, factoryOf<DatabaseSubscriber>());
}

void registerAllWhenNoneAre() {
    // One check and fill at a time: two controls created at once must not both find the registry empty.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    // Any single registered class is enough to skip the fill.
    if (platform::ComponentRegistry::instance().empty())
        registerAll();
}

} // namespace varnel::components
