// The login keywords every connect writes: quoted where a value would end or change the string, a keyword
// of an empty value left out, a trusted login naming its user only when one is given.

#include "platform/odbc/Odbc.h"

#include <gtest/gtest.h>

namespace varnel::platform {
namespace {

TEST(LoginKeywords, EachLoginIsWrittenOneWay) {
    struct Case {
        OdbcLogin login;
        const char* expected;
    };
    const Case cases[] = {
        {{"ws", "Pass1", false}, "UID=ws;PWD=Pass1;"},
        {{"ws", "a;b", false}, "UID=ws;PWD={a;b};"},
        {{"ws", "x}y", false}, "UID=ws;PWD={x}}y};"},
        {{"ws", " padded ", false}, "UID=ws;PWD={ padded };"},
        {{"", "", false}, ""},
        {{"", "pw", false}, "PWD=pw;"},
        {{"ws", "", false}, "UID=ws;"},
        {{"", "", true}, "Trusted_Connection=Yes;"},
        {{"op", "ignored", true}, "UID=op;Trusted_Connection=Yes;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(odbcLoginKeywords(c.login), c.expected);
    }
}

} // namespace
} // namespace varnel::platform
