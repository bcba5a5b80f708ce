#pragma once
// What the fuzz targets share: a check that aborts (the fuzzer's finding), and a folder of their own on
// a RAM-backed file system so that targets that write files run fast.

#include "platform/stores/IniDocument.h"
#include "platform/vb/Text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unistd.h>

namespace varnel::fuzz {

// Aborts, naming the check that failed, when the condition does not hold.
inline void require(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at %s:%d\n", file, line);
        std::abort();
    }
}

// /dev/shm/varnel-fuzz-<pid>/<name>, created once per process.
inline std::filesystem::path ramFolder(const std::string& name) {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::filesystem::path folder = base / ("varnel-fuzz-" + std::to_string(::getpid())) / name;
    std::filesystem::create_directories(folder);
    return folder;
}

// The text up to the next tab, which it takes off text: the fields of a request line.
inline std::string field(std::string& text) {
    const auto tab = text.find('\t');
    std::string result = text.substr(0, tab);
    text = tab == std::string::npos ? std::string() : text.substr(tab + 1);
    return result;
}

// The input of a target that writes into a file: a first line of three tab-separated fields (what to
// write where), then the file's text. nullopt for an input without a first line.
struct WriteRequest {
    std::string first;
    std::string second;
    std::string value;
    std::string text;
};

inline std::optional<WriteRequest> writeRequestOf(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    if (newline == std::string::npos)
        return std::nullopt;
    std::string request = input.substr(0, newline);
    WriteRequest result;
    result.first = field(request);
    result.second = field(request);
    result.value = request;
    result.text = input.substr(newline + 1);
    return result;
}

// Every value of an INI document by (section, key) in lower case, the keys before the first section
// under "".
using Contents = std::map<std::tuple<std::string, std::string>, std::optional<std::string>>;

inline Contents contentsOf(const platform::IniDocument& document) {
    Contents contents;
    for (const std::string& section : document.sections())
        for (const std::string& key : document.keys(section))
            contents[{platform::asciiLower(section), platform::asciiLower(key)}] =
                document.getRaw(section, key);
    for (const std::string& key : document.keys(""))
        contents[{"", platform::asciiLower(key)}] = document.getRaw("", key);
    return contents;
}

// Whether two contents are the same but for the value of one key (named as written: trimmed, any case).
inline bool sameExceptFor(Contents before, Contents after, const std::string& section,
                          const std::string& key) {
    const std::tuple written{platform::asciiLower(platform::trimBlanks(section)),
                             platform::asciiLower(platform::trimBlanks(key))};
    before.erase(written);
    after.erase(written);
    return before == after;
}

} // namespace varnel::fuzz
