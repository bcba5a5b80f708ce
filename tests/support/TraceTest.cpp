/*
 * Tests the trace functions against the recording double of the logging component. Each test
 * starts with the logger released and the double registered, and ends by releasing the logger and
 * unregistering the class. The tests cover traces being dropped when no logging component exists,
 * a failing logger being replaced on the next trace, and `guarded` passing the error unchanged to
 * its handler whether or not tracing works. They also check that password values are masked before
 * reaching the logger and that control characters in text are written out as escapes.
 */
#include "support/Trace.h"
#include "fixtures/RecordingLogger.h"
#include "outside/Logger.h"
#include "platform/com/ComponentRegistry.h"
#include "support/ErrorHandler.h"
#include "support/Redaction.h"

#include <gtest/gtest.h>

using namespace varnel;
using test::RecordingLogger;

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A logger cached from an earlier test would bypass the freshly installed double, so it is
        // released first.
        support::releaseLogger();
        RecordingLogger::install();
    }
    void TearDown() override {
        support::releaseLogger();
        platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_Logger);
    }
};

TEST_F(TraceTest, WithoutLoggingComponentTracesAreDropped) {
    platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_Logger);
    support::WriteTrace(0, "src", "line");
    support::WriteErrorTrace(0, "src", "error", 5);
    EXPECT_TRUE(RecordingLogger::lines().empty());
}

TEST_F(TraceTest, FailingLoggerIsReleasedAndTheNextTraceCreatesANewOne) {
    RecordingLogger::failNextCalls() = 1;
    // The first logger throws on this call. It is released and the line is lost, so the next trace
    // creates a second object, which records the line.
    support::WriteTrace(0, "src", "lost");
    support::WriteTrace(3, "src", "kept");
    ASSERT_EQ(RecordingLogger::lines().size(), 1u);
    EXPECT_EQ(RecordingLogger::lines()[0].message, "kept");
    EXPECT_EQ(RecordingLogger::lines()[0].level, 3);
    EXPECT_EQ(RecordingLogger::created(), 2);

    support::WriteTrace(0, "src", "again");
    EXPECT_EQ(RecordingLogger::created(), 2) << "a working logger is kept";
}

TEST_F(TraceTest, HandlerTracesTheErrorAndSeesItUnchangedEvenWhenTracingFails) {
    // With 5 failures queued, every trace attempt made by one guarded run fails.
    for (int failures : {0, 5}) {
        SCOPED_TRACE(failures);
        // Installing again clears lines and counters for each round.
        RecordingLogger::install();
        RecordingLogger::failNextCalls() = failures;
        std::optional<platform::Error> seen;
        // `guarded` returns false when the body throws. The handler must then get every field of
        // the error intact, even after tracing it failed.
        const bool ranToEnd = support::guarded(
            "Procedure", [] { throw platform::Error(53, "File not found", "origin", "help.hlp", 77); },
            [&](const platform::Error& e) { seen = e; });
        EXPECT_FALSE(ranToEnd);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->number(), 53);
        EXPECT_EQ(seen->description(), "File not found");
        EXPECT_EQ(seen->source(), "origin");
        EXPECT_EQ(seen->helpFile(), "help.hlp");
        EXPECT_EQ(seen->helpContext(), 77);
        if (failures == 0) {
            ASSERT_EQ(RecordingLogger::lines().size(), 1u);
            EXPECT_EQ(RecordingLogger::lines()[0].source, "Procedure");
            EXPECT_EQ(RecordingLogger::lines()[0].number, 53);
        }
    }
}

TEST_F(TraceTest, SecretsNeverReachTheLogger) {
    support::WriteTrace(0, "src", "connect_out = DSN=Srv;UID=sa;PWD=Secret1;DATABASE=Dl");
    support::WriteErrorTrace(0, "src", "login failed for Password=Secret2", 1);
    ASSERT_EQ(RecordingLogger::lines().size(), 2u);
    EXPECT_EQ(RecordingLogger::lines()[0].message, "connect_out = DSN=Srv;UID=sa;PWD=****;DATABASE=Dl");
    EXPECT_EQ(RecordingLogger::lines()[1].message, "login failed for Password=****");
}

TEST(Redaction, PasswordValuesAreMasked) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Data Source=S;User ID=sa;Password=pw;", "Data Source=S;User ID=sa;Password=****;"},
        {"UID=sa;pwd=x y;DSN=a", "UID=sa;pwd=****;DSN=a"},
        {"PWD={a;b}}c};DSN=x", "PWD=****;DSN=x"},
        {"User ID=sa;Password=;", "User ID=sa;Password=;"},
        {"/NoLoginScreen=1 /Password=Top1 /UserName=OP", "/NoLoginScreen=1 /Password=**** /UserName=OP"},
        {"OldPassword=kept", "OldPassword=kept"},
        {"no secret here", "no secret here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(support::redactSecrets(c.in), c.out) << c.in;
}

TEST(Redaction, ControlCharactersAreWrittenOutAndTextIsKept) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"OP1\n2024-01-01 [1] L0 forged", "OP1\\n2024-01-01 [1] L0 forged"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[2Jbell\x07\x7f", "\\x1B[2Jbell\\x07\\x7F"},
        {"next\xc2\x85line \xc2\x9b", "next\\u0085line \\u009B"},
        {"J\xc3\xb6rg \xe2\x82\xac c:\\varnel\\n \xc2\xa0",
         "J\xc3\xb6rg \xe2\x82\xac c:\\varnel\\n \xc2\xa0"},
        {"ends in a lone \xc2", "ends in a lone \xc2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(support::escapeControlCharacters(c.in), c.out) << c.in;
}
