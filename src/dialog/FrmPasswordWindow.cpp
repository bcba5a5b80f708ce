#include "dialog/FrmPasswordWindow.h"

#include "dialog/FrmPassword.h"
#include "dialog/QtFormControls.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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

    ChildPicture = new QLabel(VSElasticform);
    declareControl(ChildPicture, "ChildPicture", "PictureBox");
    place(ChildPicture, 120, 480, 1935, 1695);

    chkProvider = new QCheckBox(QStringLiteral("Provider: SQL Server"), VSElasticform);
    declareControl(chkProvider, "chkProvider", "CheckBox", QStringLiteral("#c58#"));
    chkProvider->setFont(controlFont());
    place(chkProvider, 120, 1800, 2532, 252);

    lblSelectDB = makeLabel(VSElasticform, "lblSelectDB", QStringLiteral("Select Database"), QString());
    place(lblSelectDB, 2160, 2040, 2175, 255);

    cmdDatabase = new QPushButton(QStringLiteral("Select &Database"), VSElasticform);
    declareControl(cmdDatabase, "cmdDatabase", "CommandButton", QStringLiteral("#c55#"));
    cmdDatabase->setFont(controlFont());
    cmdDatabase->setAutoDefault(false);
    place(cmdDatabase, 120, 2280, 1695, 312);

    cmbDatabase = new QComboBox(VSElasticform);
    declareControl(cmbDatabase, "cmbDatabase", "ComboBox");
    cmbDatabase->setEditable(false);
    cmbDatabase->setFont(controlFont());
    place(cmbDatabase, 2160, 2280, 4095, 315);

    lblDatabasePath = makeLabel(VSElasticform, "lblDatabasePath", QString(), QString());
    place(lblDatabasePath, 1920, 2280, 4335, 255);

    lbDSNname = makeLabel(VSElasticform, "lbDSNname", QString(), QString());
    lbDSNname->setFont(controlFont(false));
    place(lbDSNname, 120, 2640, 2655, 255);

    lblCopyright = makeLabel(VSElasticform, "lblCopyright", QString(), QStringLiteral("#c63#"));
    QFont noticeFont(QStringLiteral("Book Antiqua"));
    noticeFont.setPointSizeF(8.25);
    lblCopyright->setFont(noticeFont);
    lblCopyright->setAlignment(Qt::AlignCenter);
    lblCopyright->setStyleSheet(QStringLiteral("color: rgb(64, 0, 64);"));
    place(lblCopyright, 2145, 2640, 4215, 225);

    chkHybrid = new QCheckBox(VSElasticform);
    declareControl(chkHybrid, "chkHybrid", "CheckBox");
    place(chkHybrid, 120, 2640, 255, 195);
    chkHybrid->hide();
    lblEnableHyblid = makeLabel(VSElasticform, "lblEnableHyblid", QStringLiteral("Hybrid"), QStringLiteral("#c59#"));
    place(lblEnableHyblid, 360, 2640, 615, 195);
    lblEnableHyblid->hide();
    Label2 = makeLabel(VSElasticform, "Label2", QStringLiteral("Enable Hybrid Option"), QStringLiteral("#c62#"));
    place(Label2, 0, 0, 2295, 195);
    Label2->hide();
    Label3 = makeLabel(VSElasticform, "Label3", QStringLiteral("Enable Hybrid Option"), QStringLiteral("#c61#"));
    place(Label3, 0, 0, 2295, 195);
    Label3->hide();

    setTabOrder(TxtUserName, TxtUserPassword);
    setTabOrder(TxtUserPassword, BtnOK);
    setTabOrder(BtnOK, BtnExit);
    setTabOrder(BtnExit, cmdDatabase);
    setTabOrder(cmdDatabase, cmbDatabase);
    setTabOrder(cmbDatabase, chkProvider);

    connect(BtnOK, &QPushButton::clicked, this, [this] { owner_.BtnOK_Click(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { owner_.BtnExit_Click(); });
    connect(cmdDatabase, &QPushButton::clicked, this, [this] { owner_.cmdDatabase_Click(); });
    // A selection made from code runs the click handler too, as the list's own selection does.
    connect(cmbDatabase, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            owner_.cmbDatabase_Click();
    });
    // So does a value set from code on the check box.
    connect(chkProvider, &QCheckBox::stateChanged, this, [this] { owner_.chkProvider_Click(); });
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
