// login-host as a user runs it: a real process over a real product environment.

#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

using varnel::test::runCommand;

namespace {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto admin = (varnel::test::binDir() / "login-admin").string();
        ASSERT_EQ(runCommand(admin + " init " + env()).status, 0);
        ASSERT_EQ(runCommand(inEnv() + "echo PASS1 | " + admin + " add-operator clerk").status, 0);
    }
    std::string env() const { return (dir.path() / "env").string(); }
    // No display: the host must not try to show a window.
    std::string inEnv() const {
        return ". " + env() + "/env.sh && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    }
    std::string host() const { return (varnel::test::binDir() / "login-host").string(); }

    varnel::test::TempDir dir;
};

} // namespace

TEST_F(HostTest, ReportsTheOutcomeAsTextOrJsonWithItsExitStatus) {
    auto accepted = runCommand(inEnv() + host() + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1");
    EXPECT_EQ(accepted.status, 0);
    EXPECT_NE(accepted.output.find("LoginComplete: True\nOperatorCancelled: 0\nSession: context "),
              std::string::npos)
        << accepted.output;

    auto refused = runCommand(inEnv() + host() + " --json /NoLoginScreen=1 /UserName=clerk /Password=WRONG");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "{\"LoginComplete\":true,\"OperatorCancelled\":0,\"session\":null}\n");

    auto hidden = runCommand(inEnv() + host() + " --json /DoNotShowUI");
    EXPECT_EQ(hidden.status, 2);
}

TEST_F(HostTest, WithoutADisplayTheDialogSignOnEndsCancelledWithAHint) {
    auto result = runCommand(inEnv() + host() + " --json");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("no display"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\"OperatorCancelled\":-1"), std::string::npos) << result.output;
}
