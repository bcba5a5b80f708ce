// The connection cache file: its format, the limits of its 255 compressed bytes, damaged files, and
// writes that fail without losing the file that was there.

#include "fixtures/OdbcSandbox.h"

#include "connection/ConnectionCache.h"
#include "connection/ConnectionCacheCodec.h"
#include "platform/system/Compression.h"
#include "platform/vb/Error.h"
#include "support/ErrorHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
using connection::readConnectionCache;
using connection::write_connect_out_to_file;

// Cache path in Windows form; the fixture maps it into the sandbox, read back through cacheFile().
constexpr const char* kCacheName = "c:\\varnel\\cache\\odbc.con";

// What the writer answered, in order: the errors the dialog shows in boxes.
std::vector<support::Notice> answers;

void write(const std::string& file, const std::string& text) {
    // Records a notice only when the writer returns one; a write that succeeds returns none.
    if (auto notice = write_connect_out_to_file(file, text))
        answers.push_back(std::move(*notice));
}

// The answers as the error boxes say them: the number, a carriage return, the description.
std::vector<std::string> answerTexts() {
    std::vector<std::string> texts;
    for (const support::Notice& notice : answers)
        texts.push_back(support::errorBoxText(notice.number, notice.detail));
    return texts;
}

// A connection string of the product's keywords of exactly length characters.
std::string connectionString(std::size_t length) {
    // The base text is 73 characters. Shorter lengths cut it, and longer ones append "X" and the
    // current size until long enough (73 becomes 76 with "X73", then 79 with "X76"), then cut to
    // exactly length.
    std::string text = "DSN=SqlVarnel;UID=sa;DATABASE=Download;APP=Zirovaz Ozarozurod;PWD=Secret1";
    while (text.size() < length)
        text += "X" + std::to_string(text.size());
    return text.substr(0, length);
}

// A password that hardly compresses: letters and digits from a pseudo-random sequence.
std::string noise(std::size_t length, std::uint32_t seed = 12345) {
    // The length counts the "PWD=" prefix too.
    std::string text = "PWD=";
    std::uint32_t state = seed;
    const std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    while (text.size() < length) {
        // A linear congruential step; bits 16 and up pick one of the 62 letters and digits, so a
        // seed always gives the same text.
        state = state * 1103515245u + 12345u;
        text += alphabet[(state >> 16) % alphabet.size()];
    }
    return text;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Keeps the permission bits and the setuid, setgid and sticky bits, dropping the file type.
    return info.st_mode & 07777;
}

// The error number thrown by call, or 0 when it returns normally.
std::int32_t errorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::Error& err) {
        return err.number();
    }
    return 0;
}

using ConnectionCache = DataSourceTest;

TEST_F(ConnectionCache, StoresLengthAndCompressedStringOwnerOnly) {
    // Opens the folder to 0755 first, so the 0700 checked below must come from the write itself.
    fs::permissions(cacheFile().parent_path(), fs::perms(0755));
    const std::string text = connectionString(150);
    write(kCacheName, text);

    const std::string bytes = readFile(cacheFile());
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_LE(bytes.size(), 2u + 255u);
    // The first two bytes hold the length of the uncompressed string, low byte first (150, then
    // 0). The compressed bytes follow, at most 255.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 150);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0);
    EXPECT_EQ(modeOf(cacheFile()), 0600);
    EXPECT_EQ(modeOf(cacheFile().parent_path()), 0700);
    EXPECT_EQ(readConnectionCache(kCacheName), text);
    EXPECT_TRUE(answers.empty());
}

TEST_F(ConnectionCache, HoldsUpTo255CompressedBytesAndKeepsTheOldFileBeyond) {
    // Noise whose compressed form is exactly 255 bytes (sizes jump, so several sequences are tried).
    std::string fits;
    // Compressed sizes jump as the length grows, so each seed is stepped through lengths until the
    // encoding is exactly 2 + 255 bytes. An Error means that length no longer fits, and the search
    // moves on to the next seed.
    for (std::uint32_t seed = 1; seed < 50 && fits.empty(); ++seed) {
        for (std::size_t length = 250; length < 450 && fits.empty(); ++length) {
            try {
                if (connection::encodeConnectionCache(noise(length, seed)).size() == 2 + 255)
                    fits = noise(length, seed);
            } catch (const platform::Error&) {
                break;
            }
        }
    }
    ASSERT_FALSE(fits.empty());
    write(kCacheName, fits);
    const std::string written = readFile(cacheFile());
    EXPECT_EQ(written.size(), 2u + 255u);
    EXPECT_EQ(readConnectionCache(kCacheName), fits);

    // Bytes after the 255 are not read.
    writeFile(cacheFile(), written + "trailing bytes");
    EXPECT_EQ(readConnectionCache(kCacheName), fits);
    writeFile(cacheFile(), written);

    // Too long to compress into 255 bytes: the writer's error box, and the old file stays.
    write(kCacheName, noise(600));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answerTexts()[0], "9\rSubscript out of range");
    EXPECT_EQ(answers[0].kind, support::NoticeKind::Error);
    EXPECT_EQ(answers[0].title, "Write_connect_out_to_file_err");
    EXPECT_EQ(readFile(cacheFile()), written);
}

TEST_F(ConnectionCache, AnEmptyStringIsAnErrorThatKeepsTheOldFile) {
    write(kCacheName, "DSN=Old;");
    // An empty string is refused the same way as one too long, error 9, and the earlier file
    // stays.
    write(kCacheName, "");
    EXPECT_EQ(answerTexts(), std::vector<std::string>{"9\rSubscript out of range"});
    EXPECT_EQ(readConnectionCache(kCacheName), "DSN=Old;");
}

TEST_F(ConnectionCache, KeepsOnlyTheProductsKeywordsOfTheDriversOutput) {
    // What a driver answers holds settings of its own, some of which load a library or write a file.
    write(kCacheName, "DSN=SqlVarnel;LoadExt=/tmp/x.so;Database=Download; Tracefile =/tmp/t;"
                      "PWD={a;LoadExt=b}}c};pqopt={sslkey=/k};UID=ws;SAVEFILE=/tmp/f");
    EXPECT_EQ(readConnectionCache(kCacheName),
              "DSN=SqlVarnel;Database=Download;PWD={a;LoadExt=b}}c};UID=ws;");
}

TEST_F(ConnectionCache, DamagedFilesFailOrGiveTheFixedText) {
    const std::string good = connection::encodeConnectionCache(connectionString(150));
    const std::string fixed = connection::kUndecodableCacheText;
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t error; // 0: reads as expected
        std::string expected;
    };
    // Fewer than three bytes, or a length read as negative, is error 9. A file that has a length
    // but cannot be decompressed to it reads as the fixed text kUndecodableCacheText.
    const Case cases[] = {
        {"two bytes", good.substr(0, 2), 9, ""},
        {"one byte", good.substr(0, 1), 9, ""},
        {"empty", "", 9, ""},
        {"negative length", std::string("\xFF\xFF", 2) + good.substr(2), 9, ""},
        {"truncated", good.substr(0, good.size() / 2), 0, fixed},
        {"not compressed", std::string("\x0A\x00", 2) + "plain text", 0, fixed},
        {"length too small", std::string("\x05\x00", 2) + good.substr(2), 0, fixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(cacheFile(), c.bytes);
        std::string read;
        EXPECT_EQ(errorNumberOf([&] { read = readConnectionCache(kCacheName); }), c.error);
        EXPECT_EQ(read, c.expected);
    }
    fs::remove(cacheFile());
    // A missing file is error 9 as well.
    EXPECT_EQ(errorNumberOf([] { readConnectionCache(kCacheName); }), 9);
}

TEST_F(ConnectionCache, AFolderThatDoesNotExistGetsNoFileAndNoMessage) {
    // A folder that is not there is not created, and no notice is given.
    write("c:\\nowhere\\odbc.con", connectionString(100));
    EXPECT_FALSE(fs::exists(sandbox.dir() / "drive_c" / "nowhere"));
    EXPECT_TRUE(answers.empty());
}

TEST_F(ConnectionCache, AWriteThatFailsHalfWayLeavesTheOldFile) {
    write(kCacheName, "DSN=Old;UID=a;");
    const std::string old = readFile(cacheFile());

    // The file-size limit lets the first bytes through and fails the rest of the write.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 3;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    write(kCacheName, connectionString(150));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(readFile(cacheFile()), old);
    EXPECT_TRUE(answers.empty());
    std::size_t entries = 0;
    // Only the cache file may be left in its folder, so a temporary file that was written and not
    // renamed would show here.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(cacheFile().parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST(StrToByteArray, SizesPadsOrCuts) {
    struct Case {
        const char* text;
        std::int32_t count;
        std::int16_t pad;
        std::size_t arraySize;
        std::string bytes;
        std::string textAfter;
    };
    // A count of 0 with an empty array sizes the array to the text, while an empty text leaves the
    // array as it was. A pad of 0 pads with blanks and -1 with NUL bytes, and the text is padded
    // the same way. A count smaller than the array fills only that many bytes and cuts the text to
    // it ("abcd" with 2 gives "ab" and leaves the third byte).
    const Case cases[] = {
        {"abc", 0, 0, 0, "abc", "abc"},
        {"", 0, 0, 2, std::string("\x01\x01", 2), ""},
        {"ab", 5, 0, 5, "ab   ", "ab   "},
        {"ab", 4, -1, 4, std::string("ab\0\0", 4), std::string("ab\0\0", 4)},
        {"ab", 3, 'x', 3, "abx", "abx"},
        {"abcd", 2, 0, 3, std::string("ab\x01", 3), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + "/" + std::to_string(c.count));
        std::vector<std::uint8_t> bytes(c.arraySize, 1);
        std::string text = c.text;
        std::int32_t count = c.count;
        std::int16_t pad = c.pad;
        connection::StrToByteArray(bytes, text, count, pad);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
        EXPECT_EQ(text, c.textAfter);
    }
    // Two bytes cannot hold a count of 6, so StrToByteArray raises error 9.
    std::vector<std::uint8_t> small(2);
    std::string text = "abcdef";
    std::int32_t count = 6;
    std::int16_t pad = 0;
    EXPECT_EQ(errorNumberOf([&] { connection::StrToByteArray(small, text, count, pad); }), 9);
}

TEST(Compression, KeepsToItsCallContract) {
    const std::string text = connectionString(150);
    const auto* source = reinterpret_cast<const std::uint8_t*>(text.data());
    std::uint8_t out[255];
    std::uint8_t back[151];
    // Mode 3 compresses the 150 bytes into at most 255 and returns how many it wrote.
    const std::int32_t n = platform::EtCompress(source, 150, out, 255, 3);
    ASSERT_GT(n, 0);
    EXPECT_EQ(platform::EtUnCompress(out, n, back, 151), 150);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 150), text);
    // Decompressing returns 150 only with room for all of it. Too little room, or input cut by one
    // byte, returns 0 or less.
    EXPECT_LE(platform::EtUnCompress(out, n, back, 149), 0) << "more output than capacity";
    EXPECT_LE(platform::EtUnCompress(out, n - 1, back, 151), 0) << "cut short";
    // Mode 4 and an output of 3 bytes both return 0 and compress nothing.
    EXPECT_EQ(platform::EtCompress(source, 150, out, 255, 4), 0) << "unknown mode";
    EXPECT_EQ(platform::EtCompress(source, 150, out, 3, 3), 0) << "no room";
}

} // namespace
} // namespace varnel::test
