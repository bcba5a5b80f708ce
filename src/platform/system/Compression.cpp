#include "platform/system/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace varnel::platform {

namespace {

// Text that connection strings repeat: the keywords of the product's strings and of the output strings
// of the drivers in use. Deflate refers back into it, so a known keyword costs a few bits. Changing it
// makes existing cache files undecodable (they then fall back as a damaged file does).
constexpr std::string_view kDictionary =
    "Provider=SQLOLEDB;Data Source=;Initial Catalog=;User ID=;Password=;Trusted_Connection=yes;"
    "Driver={SQL Server};Server=;Port=1433;TDS_Version=7.4;ClientCharset=UTF-8;APP=Zirovaz Ozarozurod;"
    "WSID=;LANGUAGE=us_english;Database=;StepAPI=;Timeout=100000;SyncPragma=NORMAL;NoTXN=;ShortNames=;"
    "LongNames=;NoCreat=;NoWCHAR=;FKSupport=;Tracefile=;JournalMode=;LoadExt=;BigInt=;JDConv=;"
    "SSLmode=disable;ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;"
    "ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;Debug=0;"
    "CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;"
    "ExtraSysTablePrefixes=;LFConversion=0;UpdatableCursors=1;TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;"
    "UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;FetchRefcursors=0;"
    "DSN=SqlVarnel;UID=sa;PWD=;DATABASE=Download;SERVER=localhost;PORT=5432;Trusted_Connection=No;";

constexpr int kRawDeflate = -15;

const Bytef* dictionary() {
    return reinterpret_cast<const Bytef*>(kDictionary.data());
}

int levelOf(std::int32_t mode) {
    switch (mode) {
    case 1:
        return Z_BEST_SPEED;
    case 2:
        return Z_DEFAULT_COMPRESSION;
    case 3:
        return Z_BEST_COMPRESSION;
    default:
        return -2;
    }
}

class Deflater {
public:
    explicit Deflater(int level) {
        ok_ = deflateInit2(&stream_, level, Z_DEFLATED, kRawDeflate, 9, Z_DEFAULT_STRATEGY) == Z_OK &&
              deflateSetDictionary(&stream_, dictionary(), static_cast<uInt>(kDictionary.size())) == Z_OK;
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

class Inflater {
public:
    Inflater() { ok_ = inflateInit2(&stream_, kRawDeflate) == Z_OK; }
    ~Inflater() {
        if (ok_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    // Ready for a new stream, with the dictionary in place.
    bool reset() {
        return ok_ && inflateReset(&stream_) == Z_OK &&
               inflateSetDictionary(&stream_, dictionary(), static_cast<uInt>(kDictionary.size())) == Z_OK;
    }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

} // namespace

std::int32_t EtCompress(const std::uint8_t* source, std::int32_t sourceLength, std::uint8_t* destination,
                        std::int32_t capacity, std::int32_t mode) {
    const int level = levelOf(mode);
    if (level == -2 || !source || !destination || sourceLength < 0 || capacity <= 0)
        return 0;
    Deflater deflater(level);
    if (!deflater.ok())
        return 0;
    z_stream& stream = deflater.stream();
    // NOTE: deflate reports the end of a stream that fills its output exactly only on a further call, so
    // it writes into room to spare and the result is checked against the capacity afterwards.
    std::vector<std::uint8_t> output(deflateBound(&stream, static_cast<uLong>(sourceLength)));
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(sourceLength);
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_out > static_cast<uLong>(capacity))
        return 0;
    std::copy_n(output.begin(), stream.total_out, destination);
    return static_cast<std::int32_t>(stream.total_out);
}

std::int32_t EtUnCompress(const std::uint8_t* source, std::int32_t sourceLength, std::uint8_t* destination,
                          std::int32_t capacity) {
    if (!source || !destination || sourceLength <= 0 || capacity <= 0)
        return -1;
    // One inflater per thread, reset for each call: the connect reads the cache on every sign-on.
    thread_local Inflater inflater;
    if (!inflater.reset())
        return -1;
    z_stream& stream = inflater.stream();
    // One byte more than the capacity tells a stream that fits exactly from one that is larger.
    std::vector<std::uint8_t> output(static_cast<std::size_t>(capacity) + 1);
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(sourceLength);
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    // Anything but one whole stream that fits, with nothing after it, is damaged data.
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.avail_in != 0 ||
        stream.total_out > static_cast<uLong>(capacity))
        return -1;
    std::copy_n(output.begin(), stream.total_out, destination);
    return static_cast<std::int32_t>(stream.total_out);
}

} // namespace varnel::platform
