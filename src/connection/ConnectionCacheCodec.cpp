/*
 * Packs a connection string into the cache file's bytes and back: a two-byte little-endian length,
 * then the compressed text. The helpers copy between strings and byte arrays. Encoding fails with
 * error 9 on an empty or uncompressible string. Decoding fails with error 9 on a truncated file or
 * a negative length.
 */
#include "connection/ConnectionCacheCodec.h"

#include "platform/system/Compression.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <array>
#include <limits>

namespace varnel::connection {

namespace {

constexpr std::int32_t kSubscriptOutOfRange = 9;
constexpr std::int32_t kCompressionMode = 3;

[[noreturn]] void subscriptOutOfRange() {
    throw platform::Error(kSubscriptOutOfRange, "Subscript out of range");
}

} // namespace

void StrToByteArray(std::vector<std::uint8_t>& bytes, std::string& text, std::int32_t& count,
                    std::int16_t& padChar) {
    if (count <= 0) {
        if (!text.empty())
            bytes.assign(text.begin(), text.end());
        return;
    }
    // padChar 0 pads with blanks, -1 with character 0, and any other value with itself: text "ab"
    // with count 4 and pad 0 gives "ab  ".
    const char pad = padChar == 0 ? ' ' : padChar == -1 ? '\0' : static_cast<char>(padChar);
    // resize also cuts a longer text down to count characters, and the caller's text changes as
    // well.
    text.resize(static_cast<std::size_t>(count), pad);
    // The array is never grown: it must already hold count bytes.
    if (bytes.size() < text.size())
        subscriptOutOfRange();
    std::copy(text.begin(), text.end(), bytes.begin());
}

std::string DxStrFromArray(const std::vector<std::uint8_t>& bytes, std::int32_t count) {
    const auto n = std::min(bytes.size(), static_cast<std::size_t>(std::max(count, 0)));
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string encodeConnectionCache(const std::string& connectOut) {
    std::vector<std::uint8_t> source;
    std::string text = connectOut;
    std::int32_t count = 0;
    std::int16_t pad = 0;
    // A count of 0 makes the array the size of the text.
    StrToByteArray(source, text, count, pad);
    // An empty string leaves the array unset: reading its first byte fails.
    if (source.empty())
        subscriptOutOfRange();

    std::array<std::uint8_t, kCacheCompressedCapacity> compressed{};
    const std::int32_t n =
        platform::EtCompress(source.data(), static_cast<std::int32_t>(source.size()), compressed.data(),
                             kCacheCompressedCapacity, kCompressionMode);
    if (n <= 0)
        subscriptOutOfRange();
    // This check runs after compression, so it only concerns a string whose compressed form fitted
    // in 255 bytes.
    if (connectOut.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        throw platform::Error(platform::errnum::Overflow, "Overflow");

    const auto length = static_cast<std::uint16_t>(connectOut.size());
    std::string file;
    file.reserve(2 + static_cast<std::size_t>(n));
    // The low byte comes first: a 300-character string (0x012C) starts with 0x2C, 0x01.
    file += static_cast<char>(length & 0xFF);
    file += static_cast<char>(length >> 8);
    file.append(reinterpret_cast<const char*>(compressed.data()), static_cast<std::size_t>(n));
    return file;
}

std::string decodeConnectionCache(std::string_view fileBytes) {
    const std::string_view head = fileBytes.substr(0, std::min<std::size_t>(fileBytes.size(), 2));
    std::uint16_t raw = 0;
    for (std::size_t i = 0; i < head.size(); ++i)
        raw = static_cast<std::uint16_t>(raw | (static_cast<std::uint8_t>(head[i]) << (8 * i)));
    // A raw length of 0x8000 or more turns negative here and is refused below.
    const auto length = static_cast<std::int16_t>(raw);

    const std::string_view data = fileBytes.substr(head.size(), kCacheCompressedCapacity);
    if (data.empty() || length < 0)
        subscriptOutOfRange();

    // The decompressor is given one byte more room than the stored length.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length) + 1);
    const std::int32_t n = platform::EtUnCompress(reinterpret_cast<const std::uint8_t*>(data.data()),
                                                  static_cast<std::int32_t>(data.size()), buffer.data(),
                                                  static_cast<std::int32_t>(buffer.size()));
    if (n <= 0)
        return kUndecodableCacheText;
    // Only the n bytes the decompressor reported become text.
    buffer.resize(static_cast<std::size_t>(n) + 1);
    return DxStrFromArray(buffer, n);
}

} // namespace varnel::connection
