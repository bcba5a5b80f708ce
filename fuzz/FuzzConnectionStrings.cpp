// libFuzzer target: the connection-string parsing of ParseConnectionString and of InitConnectionString,
// and the cache file's reader, on arbitrary bytes. Beyond not crashing, each must fail only in the way
// its procedure's error handler expects, and whatever the writer stores must read back unchanged.

#include "connection/ConnectionCacheCodec.h"
#include "connection/ConnectionStrings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/vb/Error.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace varnel;
using fuzz::require;

template <class Call> void failsOnlyWith(std::initializer_list<std::int32_t> numbers, Call&& call) {
    try {
        call();
    } catch (const platform::Error& err) {
        bool expected = false;
        for (const std::int32_t number : numbers)
            expected = expected || err.number() == number;
        require(expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    connection::odbcSettings settings;
    connection::exactCase::parseConnectOut(input, settings);
    // A value ends at the next ";": none of the fields can hold one.
    for (const std::string* field :
         {&settings.strUserName, &settings.strPassWord, &settings.strDSNName, &settings.strServerName,
          &settings.strDatabase, &settings.strTrustedConn})
        require(field->find(';') == std::string::npos);

    connection::exactCase::StoredConnectionValues values{"u", "p", "t", "d", "s"};
    failsOnlyWith({5}, [&] { connection::exactCase::splitStoredConnectionString(input, values); });

    failsOnlyWith({9}, [&] { connection::decodeConnectionCache(input); });

    failsOnlyWith({6, 9}, [&] {
        const std::string file = connection::encodeConnectionCache(input);
        require(file.size() <= connection::kCacheFileMaxSize);
        require(connection::decodeConnectionCache(file) == input);
    });
    return 0;
}
