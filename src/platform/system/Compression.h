#pragma once
// The compression library's call contract (EtCompress / EtUnCompress), over zlib: raw deflate with a
// preset dictionary of the keywords that ODBC connection strings are made of, so that the long output
// strings of real drivers still fit the cache file's 255 bytes.

#include <cstdint>

namespace varnel::platform {

// Compresses sourceLength bytes into at most capacity bytes. Modes 1 to 3 choose the effort (3: the
// most). Returns the number of bytes written; 0 or less when the data does not fit or the call is wrong.
std::int32_t EtCompress(const std::uint8_t* source, std::int32_t sourceLength, std::uint8_t* destination,
                        std::int32_t capacity, std::int32_t mode);

// Decompresses into at most capacity bytes. Returns the number of bytes produced; 0 or less when the
// data does not decompress whole (damaged, cut short, or larger than capacity).
std::int32_t EtUnCompress(const std::uint8_t* source, std::int32_t sourceLength, std::uint8_t* destination,
                          std::int32_t capacity);

} // namespace varnel::platform
