// The admin command as an operator runs it: a real process, the password on standard input.

#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using varnel::test::runCommand;
// An alias, so that each command below reads as run(...).
const auto& run = runCommand;

std::string binDir() {
    return varnel::test::binDir().string();
}

} // namespace

TEST(LoginAdmin, CreatesAnEnvironmentAndManagesOperators) {
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    const std::string host = binDir() + "/login-host";
    ASSERT_EQ(run(admin + " init " + env).status, 0);
    // Every later command sources the env.sh that init wrote, so it runs inside the new
    // environment.
    const std::string inEnv = ". " + env + "/env.sh && ";

    // The password comes on standard input from echo, never as an argument.
    EXPECT_EQ(run(inEnv + "echo PASS1 | " + admin + " add-operator clerk").status, 0);
    // The operator added as clerk is listed as CLERK.
    EXPECT_EQ(run(inEnv + admin + " list-operators").output, "CLERK\n");

    auto signOn = run(inEnv + host + " --json /NoLoginScreen=1 /UserName=clerk /Password=PASS1");
    EXPECT_EQ(signOn.status, 0) << signOn.output;
    EXPECT_NE(signOn.output.find("\"session\":{\"contextId\":"), std::string::npos) << signOn.output;

    EXPECT_EQ(run(inEnv + "echo PASS2 | " + admin + " set-password CLERK").status, 0);
    // After set-password, the old password is refused with exit status 2 and the new one signs on.
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS1").status, 2);
    EXPECT_EQ(run(inEnv + host + " /NoLoginScreen=1 /UserName=clerk /Password=PASS2").status, 0);

    EXPECT_EQ(run(inEnv + admin + " remove-operator clerk").status, 0);
    EXPECT_EQ(run(inEnv + admin + " list-operators").output, "");
    // Removing an operator who is already gone exits with status 1.
    EXPECT_EQ(run(inEnv + admin + " remove-operator clerk").status, 1);
}

TEST(LoginAdmin, RefusesPasswordsTheDialogCannotTypeAndNeverTakesOneFromArguments) {
    varnel::test::TempDir dir;
    const std::string env = dir.path().string() + "/env";
    const std::string admin = binDir() + "/login-admin";
    ASSERT_EQ(run(admin + " init " + env).status, 0);
    const std::string inEnv = ". " + env + "/env.sh && ";
    // Lower-case letters, a password that is too long, an apostrophe and an empty line: each must
    // be refused with status 2.
    for (const char* password : {"lower1", "TOOLONGPASSWORD", "IT'S", ""}) {
        const auto result = run(inEnv + "printf '%s\\n' \"" + std::string(password) + "\" | " + admin +
                                " add-operator clerk");
        EXPECT_EQ(result.status, 2) << password << ": " << result.output;
    }
    // A valid password sits on standard input, yet the extra argument alone makes the command fail
    // with status 2. The check at 156 confirms that no operator was added.
    EXPECT_EQ(run(inEnv + "echo PASS1 | " + admin + " add-operator clerk PASS1").status, 2);
    EXPECT_EQ(run(inEnv + admin + " list-operators").output, "");
}
