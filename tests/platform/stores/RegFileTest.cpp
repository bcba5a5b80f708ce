// Registry export files: what the writer puts down the reader takes back, in both forms regedit uses.

#include "platform/stores/RegFile.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>

using namespace varnel::platform;

// The trailing 0 in each RegValue and RegKey is never compared. Only path, the remove flag and
// each value's name, kind and data must come back, and in the same order.
TEST(RegFile, WhatIsWrittenReadsBackInEachFormAndRegedit4RefusesWhatItsCodePageLacks) {
    // The values cover the default value (empty name), a quoted name, data with single, doubled
    // and trailing backslashes, the largest dword kept as the decimal text 4294967295, non-ASCII
    // text that Windows-1252 can hold, a hex(2) value kept as its raw text, and a value removal.
    // The second key is a key removal with no values.
    const std::vector<RegKey> keys = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane\\VARNEL",
         false,
         {{"", RegValueKind::String, "default", 0},
          {"Path \"quoted\"", RegValueKind::String, "C:\\a\\\\b\\", 0},
          {"Zahl", RegValueKind::Dword, "4294967295", 0},
          {"Euro", RegValueKind::String, "€ für Ærø", 0},
          {"Bin", RegValueKind::Other, "hex(2):25,00,00,00", 0},
          {"Gone", RegValueKind::Remove, "", 0}},
         0},
        {"HKEY_CURRENT_USER\\Software\\Ostrane\\Old", true, {}, 0},
    };
    // The format is not passed to parseRegFile, so back.format matching shows the reader tells the
    // two forms apart from the file itself.
    for (const RegFormat format : {RegFormat::Version5, RegFormat::Regedit4}) {
        const RegFile back = parseRegFile(writeRegFile(keys, format));
        EXPECT_EQ(back.format, format);
        ASSERT_EQ(back.keys.size(), keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            EXPECT_EQ(back.keys[k].path, keys[k].path);
            EXPECT_EQ(back.keys[k].remove, keys[k].remove);
            ASSERT_EQ(back.keys[k].values.size(), keys[k].values.size());
            for (std::size_t v = 0; v < keys[k].values.size(); ++v) {
                EXPECT_EQ(back.keys[k].values[v].name, keys[k].values[v].name);
                EXPECT_EQ(back.keys[k].values[v].kind, keys[k].values[v].kind);
                EXPECT_EQ(back.keys[k].values[v].data, keys[k].values[v].data);
            }
        }
    }
    // 東京 has no Windows-1252 form. The REGEDIT4 writer must throw Error, while the UTF-16 version
    // 5 file carries the text through unchanged.
    const std::vector<RegKey> japanese = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane", false, {{"Site", RegValueKind::String, "東京", 0}}, 0}};
    EXPECT_THROW(writeRegFile(japanese, RegFormat::Regedit4), Error);
    EXPECT_EQ(parseRegFile(writeRegFile(japanese, RegFormat::Version5)).keys[0].values[0].data, "東京");
}

namespace {

// A file of the given lines after the header, in regedit's two forms: REGEDIT4 in Windows-1252 and
// version 5 in UTF-16 LE with its byte order mark; line ends as given.
std::string regFile(RegFormat format, const std::string& body, const std::string& end = "\r\n") {
    if (format == RegFormat::Regedit4)
        return "REGEDIT4" + end + body;
    // The version 5 header shares the chosen line end with the body, so line-end tests also cover
    // the header line.
    std::string text = "Windows Registry Editor Version 5.00" + end + body;
    std::string bytes = "\xFF\xFE";
    // Each byte becomes one little-endian code unit: the byte itself, then a zero high byte.
    for (const char c : text) {
        // The bodies below are ASCII.
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

constexpr const char* kKey = "[HKEY_CURRENT_USER\\Software\\Ostrane\\T]\r\n";

// A body read in both forms must give exactly these values, in this order, under the single key.
struct ReadCase {
    const char* what;
    std::string body;
    std::vector<RegValue> values; // name, kind, data (hex: as regedit writes it)
};

struct RefusedCase {
    const char* what;
    std::string body;
    // The 1-based line that the Error description must name as "(line N)".
    int line;
};

} // namespace

TEST(RegFile, ReadsEveryTextRegeditReadsWholeAsRegeditReadsIt) {
    const auto text = [](const char* name, const char* data) {
        return RegValue{name, RegValueKind::String, data, 0};
    };
    // Dword data comes back as decimal text. For example, dword:02040608 is 0x02040608 = 33818120
    // and dword:1234 is 0x1234 = 4660. Continued hex is joined into one text, dropping
    // backslashes, leading blanks, blank lines and ; comments. A continuation cut off at the end
    // of the file also drops its trailing comma, so "hex:01,02,\" reads as "hex:01,02".
    const ReadCase cases[] = {
        {"a comment after a text",
         "\"Commented\"=\"Value 2\";comment\r\n\"B\"=\"x\"  ;c\r\n",
         {text("Commented", "Value 2"), text("B", "x")}},
        {"a comment after a dword, blanks after dword:",
         "\"D\"=dword:02040608 ;comment\r\n\"E\"=dword:1234;c\r\n\"F\"=dword:\t 00000008\r\n",
         {{"D", RegValueKind::Dword, "33818120", 0},
          {"E", RegValueKind::Dword, "4660", 0},
          {"F", RegValueKind::Dword, "8", 0}}},
        {"# and ; comment lines, blanks before lines and around =",
         "#\"x\"=\"y\"\r\n   ;\"y\"=\"z\"\r\n  \"G\"  \t=  \"g\"\r\n",
         {text("G", "g")}},
        {"blanks and tabs kept within quotes",
         "\"  Padded  \"=\"  Spaces everywhere  \"\r\n\"T\"=\"\tx\t\"\r\n",
         {text("  Padded  ", "  Spaces everywhere  "), text("T", "\tx\t")}},
        {"= ; and # within a name or a text",
         "\"With=Equals\"=\"a;b #c\"\r\n\"#\"=\"\"\r\n",
         {text("With=Equals", "a;b #c"), text("#", "")}},
        {"escapes",
         "\"a\\\\b\"=\"x\\\"y\"\r\n\"P\"=\"C:\\\\dir\\\\\"\r\n",
         {text("a\\b", "x\"y"), text("P", "C:\\dir\\")}},
        {"the default value", "@=\"d\"\r\n", {text("", "d")}},
        {"hex continued over blank lines and ; comments",
         "\"H\"=hex:01,02,\\\r\n  ;comment\r\n\r\n  03,04 ;end\r\n\"I\"=hex(2):\\\r\n  41,00\r\n",
         {{"H", RegValueKind::Other, "hex:01,02,03,04", 0}, {"I", RegValueKind::Other, "hex(2):41,00", 0}}},
        {"hex continued up to the end of the file",
         "\"H\"=hex:01,02,\\",
         {{"H", RegValueKind::Other, "hex:01,02", 0}}},
        {"empty hex(1) and hex(4), a dword as hex(4)",
         "\"S\"=hex(1):\r\n\"D\"=hex(4):\r\n\"E\"=hex(4):40,30,20,10\r\n",
         {{"S", RegValueKind::Other, "hex(1):", 0},
          {"D", RegValueKind::Other, "hex(4):", 0},
          {"E", RegValueKind::Other, "hex(4):40,30,20,10", 0}}},
        {"removal",
         "\"R\"=-\r\n\"Q\"= - ;gone\r\n",
         {{"R", RegValueKind::Remove, "", 0}, {"Q", RegValueKind::Remove, "", 0}}},
    };
    // Each case is read once per form, with SCOPED_TRACE naming the case in any failure.
    for (const RegFormat format : {RegFormat::Regedit4, RegFormat::Version5}) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(c.what);
            const RegFile file = parseRegFile(regFile(format, std::string(kKey) + c.body));
            ASSERT_EQ(file.keys.size(), 1u);
            ASSERT_EQ(file.keys[0].values.size(), c.values.size());
            for (std::size_t i = 0; i < c.values.size(); ++i) {
                EXPECT_EQ(file.keys[0].values[i].name, c.values[i].name);
                EXPECT_EQ(file.keys[0].values[i].kind, c.values[i].kind);
                EXPECT_EQ(file.keys[0].values[i].data, c.values[i].data);
            }
        }
    }
}

TEST(RegFile, KeysLineEndsAndRefusalsAsRegeditHasThem) {
    for (const RegFormat format : {RegFormat::Regedit4, RegFormat::Version5}) {
        // CR line ends, a key with a blank at its end, closing backslashes, a key without values.
        for (const std::string end : {"\r\n", "\n", "\r"}) {
            const RegFile file =
                parseRegFile(regFile(format,
                                     "[HKEY_CURRENT_USER\\Software\\Ostrane\\K ]" + end + "\"a\"=\"1\"" +
                                         end + "[HKEY_CURRENT_USER\\Software\\Ostrane\\Sub\\\\]" + end +
                                         "[HKEY_CURRENT_USER\\Software\\Ostrane\\Empty]" + end,
                                     end));
            ASSERT_EQ(file.keys.size(), 3u) << end.size();
            // A blank before the closing bracket stays part of the path. The two backslashes at
            // the end of the Sub key are dropped, so its path ends in "Sub".
            EXPECT_EQ(file.keys[0].path, "HKEY_CURRENT_USER\\Software\\Ostrane\\K ");
            EXPECT_EQ(file.keys[0].values.size(), 1u);
            EXPECT_EQ(file.keys[1].path, "HKEY_CURRENT_USER\\Software\\Ostrane\\Sub");
            EXPECT_TRUE(file.keys[2].values.empty());
        }
        // What regedit does not take, the file refused at its line (regedit would skip the line).
        const RefusedCase refused[] = {
            {"a text continued with a backslash", "\"Test18b\"=\"Test \\\r\n\"next\"=\"x\"\r\n", 3},
            {"a dword continued with a backslash", "\"D\"=dword:1234\\\r\n5678\r\n", 3},
            {"\\0 in a text", "\"Z\"=\"a\\0b\"\r\n", 3},
            {"# after a value", "\"a\"=\"b\"#c\r\n", 3},
            {"# after a dword", "\"a\"=dword:1 #c\r\n", 3},
            {"a # line in continued hex data", "\"H\"=hex:01,\\\r\n#c\r\n  02\r\n", 4},
            {"a value line in continued hex data", "\"H\"=hex:01,\\\r\n\"b\"=\"x\"\r\n", 4},
            {"a backslash without a comma before it", "\"H\"=hex:01,02\\\r\n  03\r\n", 3},
            {"nine digits", "\"D\"=dword:000000001\r\n", 3},
            {"a comment right after =", "\"a\"=;\"b\"\r\n", 3},
            {"text after the closing quote", "\"a\"=\"x\"y\"\r\n", 3},
            {"an unquoted name", "a=\"x\"\r\n", 3},
        };
        for (const RefusedCase& c : refused) {
            SCOPED_TRACE(c.what);
            // A parse that returns counts as a failure. Only Error is caught, so any other
            // exception fails the test outside this loop.
            try {
                parseRegFile(regFile(format, std::string(kKey) + c.body));
                ADD_FAILURE() << "read";
            } catch (const Error& error) {
                EXPECT_NE(error.description().find("(line " + std::to_string(c.line) + ")"),
                          std::string::npos)
                    << error.description();
            }
        }
    }
}
