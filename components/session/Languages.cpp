/*
 * Finds the language the product uses and the languages shipped beside the libraries, and copies
 * the shipped folders into a product root. Shipped ids come from directory names read anew on each
 * call, so isAvailableLanguage and installLanguages rescan the folder every time.
 */
#include "components/session/Languages.h"

#include "outside/ProductSettings.h"
#include "platform/stores/AtomicFile.h"
#include "platform/system/Paths.h"
#include "platform/system/System.h"
#include "platform/vb/VbTypes.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace varnel::components {

namespace fs = std::filesystem;

std::int32_t chosenLanguage() {
    const auto id = platform::numericValue(outside::readSetting(outside::settings::LanguageId));
    // A missing or non-numeric setting gives English (9).
    return id ? platform::toInt32(*id) : kEnglish;
}

fs::path languageFolder(std::int32_t languageId) {
    return platform::productRoot() / "lang" / std::to_string(languageId);
}

fs::path shippedLanguagesFolder() {
    const fs::path libraries = platform::componentFolder();
    // Installed, the data folder lies where the install layout puts it; in the build tree beside lib/.
    for (const char* relative : {VARNEL_LANGUAGES_FROM_LIBDIR, "../share/varnel/lang"}) {
        const fs::path folder = (libraries / relative).lexically_normal();
        if (fs::is_directory(folder))
            return folder;
    }
    return (libraries / VARNEL_LANGUAGES_FROM_LIBDIR).lexically_normal();
}

std::vector<std::int32_t> shippedLanguages() {
    std::vector<std::int32_t> ids;
    std::error_code error;
    // The error_code form yields no entries when the folder is missing, instead of throwing.
    for (const auto& entry : fs::directory_iterator(shippedLanguagesFolder(), error)) {
        const std::string name = entry.path().filename().string();
        std::int32_t id = 0;
        const auto [end, problem] = std::from_chars(name.data(), name.data() + name.size(), id);
        // Only directories whose whole name is a number count: "7" is taken, but "7a" and a file
        // named "12" are not. 9 is left out because English is built in.
        if (problem == std::errc() && end == name.data() + name.size() && entry.is_directory() &&
            id != kEnglish)
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool isAvailableLanguage(std::int32_t languageId) {
    const auto shipped = shippedLanguages();
    return languageId == kEnglish || std::find(shipped.begin(), shipped.end(), languageId) != shipped.end();
}

void installLanguages(const fs::path& productRoot) {
    for (const std::int32_t id : shippedLanguages()) {
        const fs::path target = productRoot / "lang" / std::to_string(id);
        platform::createFolders(target, 0755);
        for (const auto& file : fs::directory_iterator(shippedLanguagesFolder() / std::to_string(id))) {
            // Only regular files are copied, replacing any existing copy; subfolders of a language
            // folder are not copied.
            if (file.is_regular_file())
                fs::copy_file(file.path(), target / file.path().filename(),
                              fs::copy_options::overwrite_existing);
        }
    }
}

} // namespace varnel::components
