#pragma once
// The connection cache file's format: a 16-bit little-endian length of the connection string, then its
// compressed form (1 to 255 bytes, EtCompress mode 3). Readable only by this implementation.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::connection {

inline constexpr std::int32_t kCacheCompressedCapacity = 255;
inline constexpr std::size_t kCacheFileMaxSize = 2 + kCacheCompressedCapacity;
// What the reader yields for a file whose content does not decompress.
inline constexpr const char* kUndecodableCacheText = "APP=Zirovaz Ozarozurod;LANGUAGE=us_english";

// StrToByteArray: copies text into bytes, one byte per character. count 0 or less: bytes is sized to the
// text (an empty text leaves it untouched). count above 0: text itself is first padded with padChar (0:
// blank, -1: character 0) or cut to count characters, then count bytes go into the existing array
// (error 9 when it is smaller).
void StrToByteArray(std::vector<std::uint8_t>& bytes, std::string& text, std::int32_t& count,
                    std::int16_t& padChar);

// DxStrFromArray: the first count bytes as text.
std::string DxStrFromArray(const std::vector<std::uint8_t>& bytes, std::int32_t count);

// The file's bytes for a connection string. Error 9 for an empty string or one whose compressed form
// does not fit; error 6 for one longer than a 16-bit length.
std::string encodeConnectionCache(const std::string& connectOut);

// The connection string in a file's bytes (only the first 2 + 255 are read). Error 9 when fewer than 3
// bytes or a negative length; kUndecodableCacheText when the data does not decompress.
std::string decodeConnectionCache(std::string_view fileBytes);

} // namespace varnel::connection
