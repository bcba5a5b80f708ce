// libFuzzer target: .reg files as sites bring them from Windows, read as regedit reads them. Whatever the
// bytes, reading ends in a file or in the documented error; a file read is written back in either form
// (where its code page holds the texts) and reads back the same: the same keys, values, kinds and data.

#include "fuzz/FuzzSupport.h"
#include "platform/stores/RegFile.h"
#include "platform/vb/Error.h"

#include <cstdint>
#include <string>

namespace {

using namespace varnel;
using fuzz::require;

bool same(const platform::RegFile& a, const platform::RegFile& b) {
    if (a.keys.size() != b.keys.size())
        return false;
    for (std::size_t k = 0; k < a.keys.size(); ++k) {
        const auto& x = a.keys[k];
        const auto& y = b.keys[k];
        if (x.path != y.path || x.remove != y.remove || x.values.size() != y.values.size())
            return false;
        for (std::size_t v = 0; v < x.values.size(); ++v) {
            if (x.values[v].name != y.values[v].name || x.values[v].kind != y.values[v].kind ||
                x.values[v].data != y.values[v].data || x.values[v].bytes != y.values[v].bytes)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::RegFile file;
    try {
        file = platform::parseRegFile(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const platform::Error& error) {
        require(error.number() == platform::errnum::InvalidProcedureCall);
        return 0;
    }
    for (const auto format : {platform::RegFormat::Version5, platform::RegFormat::Regedit4}) {
        std::string written;
        try {
            written = platform::writeRegFile(file.keys, format);
        } catch (const platform::Error&) {
            // A text REGEDIT4's code page cannot hold.
            require(format == platform::RegFormat::Regedit4);
            continue;
        }
        const platform::RegFile back = platform::parseRegFile(written);
        require(back.format == format);
        require(same(file, back));
    }
    return 0;
}
