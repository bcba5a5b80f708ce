/*
 * Tests that MsgBox goes to the installed user interface's boxes: a ScriptedMessageBox records
 * each request and answers from a queue filled by setNextAnswer, first in first out, and with the
 * queue empty answers with the first button of the set. Boxes shown from another thread reach the
 * same interface, and once InstalledTestUserInterface leaves scope MsgBox writes "title: text" to
 * stderr and answers on its own.
 */
#include "platform/interaction/MessageBox.h"

#include "fixtures/TestUserInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace varnel::platform;

class MessageBoxTest : public ::testing::Test {};

TEST_F(MessageBoxTest, ScriptedBoxRecordsEveryBoxAndAnswersFromTheQueue) {
    const auto scripted = std::make_shared<ScriptedMessageBox>();
    const varnel::test::InstalledTestUserInterface ui;
    ui->boxes = scripted;
    // Two answers for three boxes: the third, an OK box, finds the queue empty and gets OK, its
    // first button.
    scripted->setNextAnswer(MsgAnswer::No);
    scripted->setNextAnswer(MsgAnswer::Cancel);

    EXPECT_EQ(MsgBox("Save?", MsgButtons::YesNoCancel, MsgIcon::Question, "Sign-on"), MsgAnswer::No);
    EXPECT_EQ(MsgBox("Really?", MsgButtons::OKCancel, MsgIcon::Exclamation, "Sign-on"), MsgAnswer::Cancel);
    EXPECT_EQ(MsgBox("Done", MsgButtons::OK, MsgIcon::Information, "Note"), MsgAnswer::OK);

    ASSERT_EQ(scripted->shown().size(), 3u);
    const MessageBoxRequest& first = scripted->shown()[0];
    EXPECT_EQ(first.text, "Save?");
    EXPECT_EQ(first.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(first.icon, MsgIcon::Question);
    EXPECT_EQ(first.title, "Sign-on");
    EXPECT_EQ(scripted->shown()[2].title, "Note");
}

TEST_F(MessageBoxTest, EmptyQueueAnswersWithTheFirstButton) {
    const std::pair<MsgButtons, MsgAnswer> cases[] = {
        {MsgButtons::OK, MsgAnswer::OK},
        {MsgButtons::OKCancel, MsgAnswer::OK},
        {MsgButtons::AbortRetryIgnore, MsgAnswer::Abort},
        {MsgButtons::YesNoCancel, MsgAnswer::Yes},
        {MsgButtons::YesNo, MsgAnswer::Yes},
        {MsgButtons::RetryCancel, MsgAnswer::Retry},
    };
    // Called through show directly rather than installed, so the queue stays empty for every case.
    ScriptedMessageBox scripted;
    for (const auto& [buttons, answer] : cases) {
        SCOPED_TRACE(static_cast<int>(buttons));
        EXPECT_EQ(scripted.show({"text", buttons, MsgIcon::None, "title"}), answer);
    }
}

TEST_F(MessageBoxTest, TheInstalledUserInterfaceTakesTheBoxesOfEveryThreadAndWithoutOneTheyAreText) {
    const auto mine = std::make_shared<ScriptedMessageBox>();
    {
        const varnel::test::InstalledTestUserInterface ui;
        ui->boxes = mine;
        std::optional<MsgAnswer> answer;
        // The lambda writes answer by reference; join makes that write visible before the check.
        std::thread([&] {
            answer = MsgBox("No database", MsgButtons::RetryCancel, MsgIcon::Critical, "Sign-on");
        }).join();
        EXPECT_EQ(answer, MsgAnswer::Retry);
        ASSERT_EQ(mine->shown().size(), 1u);
        EXPECT_EQ(mine->shown()[0].text, "No database");
    }

    // Capturing must begin before the box so its fallback text can be searched.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MsgBox("Without a user interface", MsgButtons::OK, MsgIcon::None, "Sign-on"), MsgAnswer::OK);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Sign-on: Without a user interface"),
              std::string::npos);
    // The box shown after the scope did not reach mine.
    EXPECT_EQ(mine->shown().size(), 1u) << "the one before is back";
}

} // namespace
