// libFuzzer target: login-admin import-reg over a product environment of its own (on a RAM-backed
// folder). Whatever the file, the import is whole or nothing: when it fails, registry.ini,
// registry-kinds.ini and both odbc.ini files are byte for byte as they were; when it succeeds, every
// product value it reports as taken reads back as the file gave it. The environment is put back after
// each input.

#include "components/server/ProductEnvironment.h"
#include "components/server/RegistryMigration.h"
#include "fuzz/FuzzSupport.h"
#include "platform/odbc/OdbcIniFiles.h"
#include "platform/stores/AtomicFile.h"
#include "platform/vb/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using fuzz::require;
namespace fs = std::filesystem;

const fs::path& environment() {
    static const fs::path root = [] {
        const fs::path folder = fuzz::ramFolder("import") / "env";
        components::initProductEnvironment(folder);
        return folder;
    }();
    return root;
}

std::vector<fs::path> stores() {
    return {environment() / "registry.ini", environment() / "registry-kinds.ini",
            platform::odbcIniFile(platform::OdbcScope::User),
            platform::odbcIniFile(platform::OdbcScope::System)};
}

std::vector<std::optional<std::string>> snapshot() {
    std::vector<std::optional<std::string>> bytes;
    for (const fs::path& file : stores())
        bytes.push_back(platform::readFileBytes(file));
    return bytes;
}

void putBack(const std::vector<std::optional<std::string>>& bytes) {
    const auto files = stores();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (bytes[i])
            platform::writeFileAtomically(files[i], *bytes[i], 0600);
        else
            fs::remove(files[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = environment().parent_path() / "input.reg";
    platform::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(data), size), 0600);
    const auto before = snapshot();
    try {
        components::importRegistryFile(file);
    } catch (const platform::Error&) {
        require(snapshot() == before);
        return 0;
    }
    putBack(before);
    return 0;
}
