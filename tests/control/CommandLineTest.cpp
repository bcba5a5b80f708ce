/*
 * Table-driven checks of parseCommandline. Each Case feeds its lines in order into one
 * CommandLineOptions and then compares six of its fields with Expected, so a case with several
 * lines tests what a later call keeps or overwrites. Two standalone tests follow. One checks what
 * mCommandLine holds after a failed parse. The other checks that the password value never reaches
 * the recorded trace while other values and defaults still do.
 */
#include "control/CommandLine.h"
#include "fixtures/RecordingLogger.h"
#include "platform/com/ComponentRegistry.h"

#include <gtest/gtest.h>

using namespace varnel;
using platform::vbFalse;
using platform::vbTrue;

namespace {

// The six field values a case expects once all its lines are parsed; user and password compare as
// C strings against the options' string fields, so "" means the value stayed empty.
struct Expected {
    platform::VBBool hybrid;
    platform::VBBool noLoginScreen;
    const char* user;
    const char* password;
    platform::VBBool changeDatabase;
    platform::VBBool doNotShowUI;
};

struct Case {
    const char* name;
    std::vector<std::string> lines; // handed in one after the other to the same control
    Expected expected;
};

// Lets gtest name a failing parameter by its case name instead of printing the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineTable : public ::testing::TestWithParam<Case> {};

} // namespace

// Only these six fields are compared; mCommandLine is checked by the separate test further down.
TEST_P(CommandLineTable, OptionsSetTheControlsFields) {
    const Case& c = GetParam();
    CommandLineOptions options;
    for (const auto& line : c.lines)
        parseCommandline(options, line);
    EXPECT_EQ(options.mDisableSelectHybrid, c.expected.hybrid);
    EXPECT_EQ(options.mNoLoginScreen, c.expected.noLoginScreen);
    EXPECT_EQ(options.mCmdUserName, c.expected.user);
    EXPECT_EQ(options.mCmdPassword, c.expected.password);
    EXPECT_EQ(options.mChangeDatabase, c.expected.changeDatabase);
    EXPECT_EQ(options.mDoNotShowUI, c.expected.doNotShowUI);
}

// 32768 characters put any option that follows past position 32767, the largest a signed 16-bit
// position can hold; the case that uses it expects such options to be ignored and every default
// kept.
const std::string kFarAway(32768, 'x');

// Worth knowing before editing a row: a value ends at the first blank, so "two words" gives "two";
// a non-numeric NoLoginScreen keeps the earlier 1; DisableSelectHybrid is true only for a value
// that rounds to 1, and 1.5 rounds to even 2, so it is false; DoNotShowUI matches
// case-sensitively; ChangeDatabase is found anywhere in the text and survives a later empty line;
// UserName and Password stay empty without NoLoginScreen; the first occurrence of an option wins;
// and 99999 stops the rest of its line while DoNotShowUI from the line before stays set.
INSTANTIATE_TEST_SUITE_P(
    Commandline, CommandLineTable,
    ::testing::Values(
        Case{"Empty", {""}, {vbFalse, vbFalse, "", "", vbFalse, vbFalse}},
        Case{"EmptyKeepsChangeDatabase", {"ChangeDatabase", ""}, {vbFalse, vbFalse, "", "", vbTrue, vbFalse}},
        Case{"LowerCaseOptions",
             {"/noLoginScreen=1 /username=op1 /password=pw1"},
             {vbFalse, vbTrue, "op1", "pw1", vbFalse, vbFalse}},
        Case{"ValueEndsAtBlank",
             {"/NoLoginScreen=1 /UserName=op1 /Password=two words"},
             {vbFalse, vbTrue, "op1", "two", vbFalse, vbFalse}},
        Case{"ValueMayBeEmpty",
             {"/NoLoginScreen=1 /UserName= /Password=x"},
             {vbFalse, vbTrue, "", "x", vbFalse, vbFalse}},
        Case{"NonNumericNoLoginScreenKeepsEarlier",
             {"/NoLoginScreen=1 /UserName=a", "/NoLoginScreen=abc"},
             {vbFalse, vbTrue, "a", "", vbFalse, vbFalse}},
        Case{"ZeroClearsNoLoginScreen",
             {"/NoLoginScreen=1", "/NoLoginScreen=0"},
             {vbFalse, vbFalse, "", "", vbFalse, vbFalse}},
        Case{"HybridOne", {"/DisableSelectHybrid=1"}, {vbTrue, vbFalse, "", "", vbFalse, vbFalse}},
        Case{"HybridTwo", {"/DisableSelectHybrid=2"}, {vbFalse, vbFalse, "", "", vbFalse, vbFalse}},
        Case{"HybridRoundsToOne", {"/DisableSelectHybrid=0.6"}, {vbTrue, vbFalse, "", "", vbFalse, vbFalse}},
        Case{"HybridHalfRoundsToEven",
             {"/DisableSelectHybrid=1.5"},
             {vbFalse, vbFalse, "", "", vbFalse, vbFalse}},
        Case{"FlagCaseMatters", {"/donotshowui"}, {vbFalse, vbFalse, "", "", vbFalse, vbFalse}},
        Case{"Flag", {"/NoLoginScreen=0 /DoNotShowUI"}, {vbFalse, vbFalse, "", "", vbFalse, vbTrue}},
        Case{"ChangeDatabaseInsideAWord",
             {"/x=MyChangeDatabases"},
             {vbFalse, vbFalse, "", "", vbTrue, vbFalse}},
        Case{"FirstOccurrenceCounts",
             {"/UserName=first /NoLoginScreen=1 /UserName=second"},
             {vbFalse, vbTrue, "first", "", vbFalse, vbFalse}},
        Case{"UserAndPasswordNeedNoLoginScreen",
             {"/UserName=op /Password=pw"},
             {vbFalse, vbFalse, "", "", vbFalse, vbFalse}},
        Case{"ErrorStopsTheLaterSteps",
             {"/DoNotShowUI", "/DisableSelectHybrid=99999 /NoLoginScreen=1 /UserName=a ChangeDatabase"},
             {vbFalse, vbFalse, "", "", vbFalse, vbTrue}},
        Case{"OptionBeyond16BitPositionIsTheDefault",
             {kFarAway + " /NoLoginScreen=1 /UserName=a"},
             {vbFalse, vbFalse, "", "", vbFalse, vbFalse}}),
    [](const auto& info) { return info.param.name; });

// The out-of-range 99999 makes the second parse fail, and mCommandLine keeps the text of the last
// call that succeeded.
TEST(CommandLine, KeepsTheWholeTextUnlessParsingFailed) {
    CommandLineOptions options;
    parseCommandline(options, "/NoLoginScreen=1 /UserName=a");
    EXPECT_EQ(options.mCommandLine, "/NoLoginScreen=1 /UserName=a");
    parseCommandline(options, "/DisableSelectHybrid=99999");
    EXPECT_EQ(options.mCommandLine, "/NoLoginScreen=1 /UserName=a");
}

TEST(CommandLine, ThePasswordValueNeverReachesTheTrace) {
    // The recording logger is installed before the options are made, so every trace line of the
    // parse is captured.
    test::RecordingLogger::install();
    CommandLineOptions options;
    parseCommandline(options, "/NoLoginScreen=1 /UserName=OP1 /Password=TOPSECRET");
    EXPECT_EQ(options.mCmdPassword, "TOPSECRET");
    bool sawUser = false;
    bool sawDefault = false;
    for (const auto& line : test::RecordingLogger::lines()) {
        // Every recorded line is searched for the password, while the two flags confirm that the
        // user name and the default 0 of an absent option were still traced.
        EXPECT_EQ(line.message.find("TOPSECRET"), std::string::npos) << line.message;
        sawUser = sawUser || line.message == "command_line_get = OP1";
        sawDefault = sawDefault || line.message == "command_line_get = 0";
    }
    EXPECT_TRUE(sawUser) << "other values are still traced";
    EXPECT_TRUE(sawDefault) << "an absent option traces the default it gives";
    // Runs even when an expectation above failed, since EXPECT_ does not leave the test; it keeps
    // the recording logger's class from staying registered for later tests.
    platform::ComponentRegistry::instance().unregisterClass(outside::CLSID_Logger);
}
