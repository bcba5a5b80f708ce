// Secrets in the process's own memory: the command line's password masked where every local user can
// read it, and a copy overwritten once it is no longer needed.

#include "platform/vb/Text.h"

#include <gtest/gtest.h>

using namespace varnel::platform;

TEST(PasswordOptions, AreMaskedInPlaceWhereverTheControlWouldReadThem) {
    struct Case {
        std::string argument;
        std::string masked;
    };
    const Case cases[] = {
        {"/Password=SECRET1", "/Password=xxxxxxx"},
        {"/PASSWORD=a", "/PASSWORD=x"},
        {"/password=two words", "/password=xxx words"},
        {"x/Password=S /Password=T", "x/Password=x /Password=x"},
        {"/Password=", "/Password="},
        {"/UserName=clerk", "/UserName=clerk"},
        {"/Passwor", "/Passwor"},
    };
    for (const Case& c : cases) {
        std::string text = c.argument;
        maskPasswordOptions(text.data());
        EXPECT_EQ(text, c.masked) << c.argument;
    }
}
