#include "dialog/FrmPasswordWindow.h"

#include "dialog/FrmPassword.h"
#include "dialog/QtFormControls.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace varnel {

namespace {

// The container's top 360 twips lie above the client area.
constexpr int kContainerTop = -360;

void place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

QFont controlFont(bool bold = true) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QString& tag) {
    auto* label = new QLabel(text, parent);
    declareControl(label, name, "Label", tag);
    label->setFont(controlFont());
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

FrmPasswordWindow::FrmPasswordWindow(FrmPassword& owner) : owner_(owner) {
    setObjectName(QStringLiteral("FrmPassword"));
    setProperty(kTypeProperty, QStringLiteral("Form"));
    setProperty(kTagProperty, QStringLiteral("#c54#"));
    setProperty(kHelpContextProperty, 0);
    setWindowTitle(QStringLiteral("Varnel 2.0 Zirovaz Ozarozurod"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(twips(6360), twips(2610));
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPointSizeF(9.75);
    formFont.setBold(true);
    setFont(formFont);

    VSElasticform = new QWidget(this);
    declareControl(VSElasticform, "VSElasticform", "PictureBox");
    VSElasticform->setGeometry(0, twips(kContainerTop), twips(6375), twips(3135));

    LblSysLogin = makeLabel(VSElasticform, "LblSysLogin", QStringLiteral("System Login "), QStringLiteral("#c60#"));
    LblSysLogin->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0);"));
    place(LblSysLogin, 4080, 360, 1485, 255);

    lblOperator = makeLabel(VSElasticform, "lblOperator", QStringLiteral("Operator:"), QStringLiteral("#c65#"));
    place(lblOperator, 2760, 600, 975, 255);

    TxtUserName = new QLineEdit(VSElasticform);
    declareControl(TxtUserName, "TxtUserName", "TextBox", QStringLiteral("Operator: "));
    TxtUserName->setFont(controlFont());
    TxtUserName->setMaxLength(25);
    place(TxtUserName, 4005, 600, 1815, 315);

    lblPassword = makeLabel(VSElasticform, "lblPassword", QStringLiteral("Password:"), QStringLiteral("#c64#"));
    place(lblPassword, 2640, 1020, 1095, 255);

    TxtUserPassword = new QLineEdit(VSElasticform);
    declareControl(TxtUserPassword, "TxtUserPassword", "TextBox", QStringLiteral("Password:"));
    TxtUserPassword->setFont(controlFont());
    TxtUserPassword->setMaxLength(10);
    TxtUserPassword->setEchoMode(QLineEdit::Password);
    place(TxtUserPassword, 4005, 1020, 1815, 315);

    BtnOK = new QPushButton(QStringLiteral("&Ok"), VSElasticform);
    declareControl(BtnOK, "BtnOK", "CommandButton", QStringLiteral("#c57#"));
    BtnOK->setFont(controlFont());
    BtnOK->setAutoDefault(false);
    place(BtnOK, 3960, 1420, 855, 390);

    BtnExit = new QPushButton(QStringLiteral("E&xit"), VSElasticform);
    declareControl(BtnExit, "BtnExit", "CommandButton", QStringLiteral("#c56#"));
    BtnExit->setFont(controlFont());
    BtnExit->setAutoDefault(false);
    place(BtnExit, 5040, 1420, 855, 396);

    lblMessage2 = makeLabel(VSElasticform, "lblMessage2", QString(), QString());
    lblMessage2->setAlignment(Qt::AlignCenter);
    lblMessage2->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    place(lblMessage2, 3000, 1820, 3135, 225);

    setTabOrder(TxtUserName, TxtUserPassword);
    setTabOrder(TxtUserPassword, BtnOK);
    setTabOrder(BtnOK, BtnExit);

    connect(BtnOK, &QPushButton::clicked, this, [this] { owner_.BtnOK_Click(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { owner_.BtnExit_Click(); });
}

void FrmPasswordWindow::finish() {
    unloaded_ = true;
    // done() ends a modal run without going through reject(), which would press Exit.
    done(QDialog::Rejected);
    hide();
}

void FrmPasswordWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (unloaded_)
        return;
    // The close box or the system menu: the operator ends the dialog from its frame.
    std::int16_t cancel = 0;
    owner_.Form_QueryUnload(cancel, FrmPassword::vbFormControlMenu);
    unloaded_ = true;
    owner_.Form_Unload(cancel);
    owner_.Unload();
}

void FrmPasswordWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        owner_.Form_Activate();
    }
}

void FrmPasswordWindow::reject() {
    // Esc presses the cancel button.
    BtnExit->click();
}

} // namespace varnel
