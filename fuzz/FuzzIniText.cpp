// libFuzzer target: INI text as people, older releases and Windows sites leave it (profile files, the
// registry file). The input is the file; its first line names the section, key and value to write
// ("section\tkey\tvalue"). A write must change what it writes and nothing else: every other section and
// key reads as before, the text outside the key's line stays byte for byte, writing the same value again
// changes nothing, and the file as saved reads like the document did.

#include "fuzz/FuzzSupport.h"
#include "platform/stores/AtomicFile.h"
#include "platform/stores/IniDocument.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <cstdint>
#include <string>

namespace {

using namespace varnel;
using fuzz::Contents;
using fuzz::contentsOf;
using fuzz::require;
using platform::IniDocument;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto request = fuzz::writeRequestOf(data, size);
    if (!request)
        return 0;
    const std::string& section = request->first;
    const std::string& key = request->second;
    const std::string& value = request->value;
    const std::string& text = request->text;

    IniDocument document = IniDocument::fromText(text);
    require(document.text() == text);
    const Contents before = contentsOf(document);
    try {
        document.set(section, key, value);
    } catch (const platform::Error& error) {
        require(error.number() == platform::errnum::InvalidProcedureCall);
        require(document.text() == text);
        return 0;
    }
    const std::string sectionName = platform::trimBlanks(section);
    const std::string keyName = platform::trimBlanks(key);
    require(document.getRaw(sectionName, keyName) == platform::trimBlanks(value));

    // Everything else reads as before.
    require(fuzz::sameExceptFor(before, contentsOf(document), section, key));

    // Nothing grows: the same write again changes no byte; the text reads back the same.
    const std::string written = document.text();
    document.set(section, key, value);
    require(document.text() == written);
    const IniDocument reread = IniDocument::fromText(written);
    require(reread.text() == written);
    require(contentsOf(reread) == contentsOf(document));

    // The file round trip (on a RAM-backed folder).
    static const std::filesystem::path file = fuzz::ramFolder("ini") / "fuzz.ini";
    platform::writeFileAtomically(file, written, 0600);
    IniDocument loaded(file);
    require(loaded.text() == written);
    IniDocument::update(file, 0600, [&](IniDocument& onDisk) { onDisk.set(section, key, value); });
    require(IniDocument(file).text() == written);
    return 0;
}
