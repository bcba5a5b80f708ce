// libFuzzer target: the language and message files a site may edit or bring from Windows (texts.ini, a
// module's string table, messages.ini), read by the language service, the string table and the
// message-text object. Whatever the bytes, reading must not fail other than by the documented errors,
// and the string table must hold exactly what the file's [Strings] section says.

#include "components/session/LanguageService.h"
#include "components/session/MessageTexts.h"
#include "fuzz/FuzzSupport.h"
#include "platform/stores/AtomicFile.h"
#include "platform/stores/IniDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace varnel;
using fuzz::require;

const std::filesystem::path& productRoot() {
    static const std::filesystem::path root = [] {
        const auto folder = fuzz::ramFolder("root");
        ::setenv("VARNEL_ROOT", folder.c_str(), 1);
        std::filesystem::create_directories(folder / "lang" / "9");
        return folder;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path language = productRoot() / "lang" / "9";
    for (const char* name : {"texts.ini", "messages.ini", "Shell32.Login.tbl"})
        platform::writeFileAtomically(language / name, bytes, 0600);
    platform::writeFileAtomically(productRoot() / "messages.ini", bytes, 0600);

    components::LanguageService service;
    service.GetText("I18N_11", "Shell32", "Login");
    service.GetText("FrmPassword.lblOperator", "Shell32", "Login");

    components::StringTable table;
    table.Load(service.GetSource("Login", "Shell32"));
    const platform::IniDocument file(language / "Shell32.Login.tbl");
    for (const std::string& key : file.keys("Strings"))
        require(table.Item(key) == file.get("Strings", key).value_or(""));

    components::MessageText messages;
    for (const std::int32_t number : {616, 1005, 1, -1})
        messages.GetMessageText(number);
    return 0;
}
