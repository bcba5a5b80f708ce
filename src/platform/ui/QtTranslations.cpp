#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace varnel::platform::ui {

namespace {

// The locale name of Qt's translation files for a language id of the product.
const char* qtLocaleOf(std::int32_t languageId) {
    switch (languageId) {
    case 7:
        return "de";
    case 12:
        return "fr";
    default:
        return nullptr;
    }
}

} // namespace

bool useQtTranslations(std::int32_t languageId) {
    // One translator for the application's lifetime, replaced when the language changes.
    static std::unique_ptr<QTranslator> installed;
    static std::int32_t installedFor = 9;
    if (!QCoreApplication::instance())
        return false;
    if (installed && installedFor == languageId)
        return true;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
        installedFor = 9;
    }
    const char* locale = qtLocaleOf(languageId);
    if (!locale)
        return languageId == 9;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + QLatin1String(locale),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    installedFor = languageId;
    return true;
}

} // namespace varnel::platform::ui
