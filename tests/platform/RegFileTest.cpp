// Registry export files: what the writer puts down the reader takes back, in both forms regedit uses.

#include "platform/RegFile.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

using namespace varnel::platform;

// Round-trips a key list through writeRegFile and parseRegFile in each format, then checks that
// Regedit4 refuses text it cannot write while Version5 keeps it.
TEST(RegFile, WhatIsWrittenReadsBackInEachFormAndRegedit4RefusesWhatItsCodePageLacks) {
    // The values cover an empty name, a name with quotes, data with backslashes including a
    // doubled and a trailing one, the largest 32-bit Dword, non-ASCII text, an Other value kept as
    // raw text and a Remove entry; the second key is a removal with no values.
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
    for (const RegFormat format : {RegFormat::Version5, RegFormat::Regedit4}) {
        // The format comes back from the text alone, so the check covers the header the writer put
        // down; the last member of each key and of each value is not compared.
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
    const std::vector<RegKey> japanese = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrane", false, {{"Site", RegValueKind::String, "東京", 0}}, 0}};
    EXPECT_THROW(writeRegFile(japanese, RegFormat::Regedit4), Error);
    EXPECT_EQ(parseRegFile(writeRegFile(japanese, RegFormat::Version5)).keys[0].values[0].data, "東京");
}
