// libFuzzer target: the odbc.ini writer behind the registry store's ODBC keys. The input is the user's
// odbc.ini; its first line names the data source, value name and value to write ("dsn\tname\tvalue").
// A write is either refused (nothing changes) or lands: the value reads back and every other data source
// and value reads as before. Files live on a RAM-backed folder.

#include "fuzz/FuzzSupport.h"
#include "platform/stores/AtomicFile.h"
#include "platform/stores/IniDocument.h"
#include "platform/stores/RegistryStore.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace varnel;
using fuzz::Contents;
using fuzz::contentsOf;
using fuzz::require;
using platform::IniDocument;

const std::filesystem::path& userIni() {
    static const std::filesystem::path file = [] {
        const auto folder = fuzz::ramFolder("odbc");
        ::setenv("ODBCSYSINI", folder.c_str(), 1);
        ::setenv("ODBCINI", (folder / "user-odbc.ini").c_str(), 1);
        platform::writeFileAtomically(folder / "odbc.ini", "", 0600);
        platform::writeFileAtomically(folder / "odbcinst.ini", "", 0600);
        return folder / "user-odbc.ini";
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto request = fuzz::writeRequestOf(data, size);
    if (!request)
        return 0;
    const std::string& dsn = request->first;
    const std::string& name = request->second;
    const std::string& value = request->value;
    const std::string& text = request->text;

    const std::filesystem::path& file = userIni();
    platform::writeFileAtomically(file, text, 0600);
    const Contents before = contentsOf(IniDocument(file));
    const std::string key = "SOFTWARE\\ODBC\\ODBC.INI\\" + dsn;
    // The key path's own rules (doubled backslashes are one) give the data source's name.
    const std::optional<std::string> dataSource = platform::RegistryStore::odbcDataSourceName(key);
    if (!dataSource)
        return 0;
    try {
        platform::RegistryStore::setValue(key, name, value);
    } catch (const platform::Error& error) {
        require(error.number() == platform::errnum::InvalidProcedureCall ||
                error.number() == platform::errnum::PathFileAccess);
        require(IniDocument(file).text() == text);
        return 0;
    }
    const IniDocument written(file);
    require(written.getRaw(*dataSource, name) == platform::trimBlanks(value));
    require(fuzz::sameExceptFor(before, contentsOf(written), *dataSource, name));
    return 0;
}
