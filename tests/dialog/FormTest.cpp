#include "dialog/FrmPassword.h"
#include "dialog/FrmPasswordWindow.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

TEST(Form, ControlsCarryTheirNames) {
    varnel::FrmPassword dialog;
    varnel::FrmPasswordWindow window(dialog);
    EXPECT_EQ(window.TxtUserName->objectName(), "TxtUserName");
    EXPECT_EQ(window.cmbDatabase->objectName(), "cmbDatabase");
}
