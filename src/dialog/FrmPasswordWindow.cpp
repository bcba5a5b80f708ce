#include "dialog/FrmPasswordWindow.h"

#include "dialog/DialogLook.h"
#include "dialog/FrmPassword.h"
#include "dialog/QtFormControls.h"
#include "dialog/TitleBar.h"
#include "outside/Help.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/ui/AccessibleNames.h"
#include "platform/ui/Announcements.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

namespace varnel {

using dialog::PictureBox;

namespace {

// The container's top 360 twips lie above the client area.
constexpr int kContainerTop = -360;

void place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Labels are transparent: the container's picture shows through them.
QLabel* makeLabel(FrmPasswordWindow& form, QWidget* parent, const char* name, const QString& text,
                  const QString& tag) {
    auto* label = new QLabel(text, parent);
    declareControl(label, name, "Label", tag);
    label->setStyle(dialog::formControlStyle());
    form.useFormFont(label, 8.25, true);
    // Caption text starts at the label's top, whatever the label's height.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* makeButton(FrmPasswordWindow& form, QWidget* parent, const char* name, const QString& text,
                        const QString& tag) {
    auto* button = new QPushButton(text, parent);
    declareControl(button, name, "CommandButton", tag);
    button->setStyle(dialog::formControlStyle());
    form.useFormFont(button, 8.25, true);
    // No button is the default at design: a default would take Enter from the name box.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* makeTextBox(FrmPasswordWindow& form, QWidget* parent, const char* name, const QString& tag,
                       int maxLength) {
    auto* box = new QLineEdit(parent);
    declareControl(box, name, "TextBox", tag);
    box->setStyle(dialog::formControlStyle());
    // An entry box draws its own text, which the style cannot embolden in the bitmap face.
    form.useFormFont(box, 8.25, true, dialog::TextDrawing::ByWidget);
    box->setMaxLength(maxLength);
    return box;
}

} // namespace

FrmPasswordWindow::FrmPasswordWindow(FrmPassword& owner) : owner_(owner) {
    dialog::loadDialogFonts();
    declareControl(this, "FrmPassword", "Form", QStringLiteral("#c54#"));
    setWindowTitle(QStringLiteral("Varnel 2.0 Zirovaz Ozarozurod"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(6360), twips(2610));
    useFormFont(this, 9.75, true);
    QPalette formPalette = palette();
    formPalette.setColor(QPalette::Window, formPalette.color(QPalette::Base));
    formPalette.setColor(QPalette::WindowText, formPalette.color(QPalette::Text));
    setPalette(formPalette);

    VSElasticform = new PictureBox(this);
    declareControl(VSElasticform, "VSElasticform", "PictureBox");
    VSElasticform->setPicture(dialog::loginPanelPicture);
    VSElasticform->setGeometry(0, twips(kContainerTop), twips(6375), twips(3135));

    LblSysLogin = makeLabel(*this, VSElasticform, "LblSysLogin", QStringLiteral("System Login "),
                            QStringLiteral("#c60#"));
    setTextColour(LblSysLogin, QColor(128, 0, 0));
    place(LblSysLogin, 4080, 360, 1485, 255);

    ChildPicture = new PictureBox(VSElasticform);
    declareControl(ChildPicture, "ChildPicture", "PictureBox");
    ChildPicture->setPicture(dialog::emblemPicture);
    place(ChildPicture, 120, 480, 1935, 1695);

    lblOperator =
        makeLabel(*this, VSElasticform, "lblOperator", QStringLiteral("Operator:"), QStringLiteral("#c65#"));
    place(lblOperator, 2760, 600, 975, 255);

    TxtUserName = makeTextBox(*this, VSElasticform, "TxtUserName", QStringLiteral("Operator: "), 25);
    place(TxtUserName, 4005, 600, 1815, 315);

    lblPassword =
        makeLabel(*this, VSElasticform, "lblPassword", QStringLiteral("Password:"), QStringLiteral("#c64#"));
    place(lblPassword, 2640, 1020, 1095, 255);

    TxtUserPassword = makeTextBox(*this, VSElasticform, "TxtUserPassword", QStringLiteral("Password:"), 10);
    TxtUserPassword->setEchoMode(QLineEdit::Password);
    place(TxtUserPassword, 4005, 1020, 1815, 315);

    BtnOK = makeButton(*this, VSElasticform, "BtnOK", QStringLiteral("&Ok"), QStringLiteral("#c57#"));
    place(BtnOK, 3960, 1420, 855, 390);

    BtnExit = makeButton(*this, VSElasticform, "BtnExit", QStringLiteral("E&xit"), QStringLiteral("#c56#"));
    place(BtnExit, 5040, 1420, 855, 396);

    lblMessage2 = makeLabel(*this, VSElasticform, "lblMessage2", QString(), QString());
    // The retry hint is spoken when it shows; what the password box holds never leaves the process.
    platform::ui::makeAnnouncer(lblMessage2);
    platform::ui::protectPasswordFields();
    lblMessage2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextColour(lblMessage2, QColor(192, 0, 0));
    place(lblMessage2, 3000, 1820, 3135, 225);

    chkProvider = new QCheckBox(QStringLiteral("Provider: SQL Server"), VSElasticform);
    declareControl(chkProvider, "chkProvider", "CheckBox", QStringLiteral("#c58#"));
    chkProvider->setStyle(dialog::formControlStyle());
    useFormFont(chkProvider, 8.25, true);
    place(chkProvider, 120, 1800, 2532, 252);

    lblSelectDB =
        makeLabel(*this, VSElasticform, "lblSelectDB", QStringLiteral("Select Database"), QString());
    place(lblSelectDB, 2160, 2040, 2175, 255);

    cmdDatabase = makeButton(*this, VSElasticform, "cmdDatabase", QStringLiteral("Select &Database"),
                             QStringLiteral("#c55#"));
    place(cmdDatabase, 120, 2280, 1695, 312);

    cmbDatabase = new QComboBox(VSElasticform);
    declareControl(cmbDatabase, "cmbDatabase", "ComboBox");
    cmbDatabase->setEditable(false);
    cmbDatabase->setStyle(dialog::formControlStyle());
    useFormFont(cmbDatabase, 8.25, true);
    place(cmbDatabase, 2160, 2280, 4095, 315);

    lblDatabasePath = makeLabel(*this, VSElasticform, "lblDatabasePath", QString(), QString());
    place(lblDatabasePath, 1920, 2280, 4335, 255);

    lbDSNname = makeLabel(*this, VSElasticform, "lbDSNname", QString(), QString());
    useFormFont(lbDSNname, 8.25, false);
    place(lbDSNname, 120, 2640, 2655, 255);

    lblCopyright =
        makeLabel(*this, VSElasticform, "lblCopyright",
                  QStringLiteral("Copyright (c) Ostrane. All rights reserved."), QStringLiteral("#c63#"));
    // A face of its own, which scales: not the form's.
    dropFormFont(lblCopyright);
    lblCopyright->setFont(dialog::noticeFont(twips(225)));
    lblCopyright->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextColour(lblCopyright, QColor(64, 0, 64));
    place(lblCopyright, 2145, 2640, 4215, 225);

    // The hybrid controls stay hidden for the dialog's whole life.
    chkHybrid = new QCheckBox(VSElasticform);
    declareControl(chkHybrid, "chkHybrid", "CheckBox");
    chkHybrid->setStyle(dialog::formControlStyle());
    useFormFont(chkHybrid, 8.25, true);
    place(chkHybrid, 120, 2640, 255, 195);
    chkHybrid->hide();
    lblEnableHyblid =
        makeLabel(*this, VSElasticform, "lblEnableHyblid", QStringLiteral("Hybrid"), QStringLiteral("#c59#"));
    place(lblEnableHyblid, 360, 2640, 615, 195);
    lblEnableHyblid->hide();
    Label2 = makeLabel(*this, VSElasticform, "Label2", QStringLiteral("Enable Hybrid Option"),
                       QStringLiteral("#c62#"));
    place(Label2, 0, 0, 2295, 195);
    Label2->hide();
    Label3 = makeLabel(*this, VSElasticform, "Label3", QStringLiteral("Enable Hybrid Option"),
                       QStringLiteral("#c61#"));
    place(Label3, 0, 0, 2295, 195);
    Label3->hide();

    F1KeyTrap1 =
        new OutsideControlHost(this, platform::createObject<platform::Object>(outside::PROGID_F1KeyTrap));
    declareControl(F1KeyTrap1, "F1KeyTrap1", "F1KeyTrap");
    if (auto trap = std::dynamic_pointer_cast<outside::IF1KeyTrap>(F1KeyTrap1->object())) {
        trap->put_KeyDown([this](std::int16_t& keyCode, std::int16_t& shift) {
            owner_.F1KeyTrap1_KeyDown(keyCode, shift);
        });
    }

    // Assistive tools name an entry box or the list by the label that captions it.
    lblOperator->setBuddy(TxtUserName);
    lblPassword->setBuddy(TxtUserPassword);
    lblSelectDB->setBuddy(cmbDatabase);
    platform::ui::nameByCaption(cmbDatabase);

    setTabOrder(TxtUserName, TxtUserPassword);
    setTabOrder(TxtUserPassword, BtnOK);
    setTabOrder(BtnOK, BtnExit);
    setTabOrder(BtnExit, cmdDatabase);
    setTabOrder(cmdDatabase, cmbDatabase);
    setTabOrder(cmbDatabase, chkProvider);

    TxtUserName->installEventFilter(this);
    TxtUserPassword->installEventFilter(this);
    for (QPushButton* button : {BtnOK, BtnExit, cmdDatabase})
        button->installEventFilter(this);

    connect(BtnOK, &QPushButton::clicked, this, [this] { owner_.BtnOK_Click(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] {
        if (working()) {
            exitHeld_ = true;
            return;
        }
        owner_.BtnExit_Click();
    });
    connect(cmdDatabase, &QPushButton::clicked, this, [this] { owner_.cmdDatabase_Click(); });
    // A selection made from code runs the click handler too, as the list's own selection does.
    connect(cmbDatabase, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            owner_.cmbDatabase_Click();
    });
    // So does a value set from code on the check box.
    connect(chkProvider, &QCheckBox::stateChanged, this, [this] { owner_.chkProvider_Click(); });
    fontsRatio_ = devicePixelRatioF();
    // Qt's own decorations would offer minimize and maximize on this fixed dialog.
    if (dialog::drawsOwnTitleBar())
        dialog::addTitleBar(*this);
}

void FrmPasswordWindow::finish() {
    unloaded_ = true;
    // done() ends a modal run without going through reject(), which would press Exit.
    done(QDialog::Rejected);
    hide();
}

namespace {

class InputHold final : public QObject {
public:
    explicit InputHold(const FrmPasswordWindow& window) : window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return window_.heldBack(watched, event); }

private:
    const FrmPasswordWindow& window_;
};

} // namespace

FrmPasswordWindow::Working::Working(FrmPasswordWindow& window) : window_(window) {
    window_.holdInput(true);
}

FrmPasswordWindow::Working::~Working() {
    window_.holdInput(false);
}

void FrmPasswordWindow::holdInput(bool on) {
    if (on) {
        if (working_++ > 0)
            return;
        inputHold_ = std::make_unique<InputHold>(*this);
        QCoreApplication::instance()->installEventFilter(inputHold_.get());
        return;
    }
    // A filter that is destroyed takes itself out of the application's filters.
    if (working_ > 0 && --working_ == 0)
        inputHold_.reset();
}

bool FrmPasswordWindow::heldBack(QObject* watched, QEvent* event) const {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
        break;
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this || widget == BtnExit)
        return false;
    // Esc reaches the dialog, which presses Exit.
    const auto* key = dynamic_cast<QKeyEvent*>(event);
    return !(key && key->key() == Qt::Key_Escape);
}

void FrmPasswordWindow::showRetryHint(const QString& text) {
    lblMessage2->setText(text);
    // Shown anew each time, so that a screen reader speaks it again.
    if (isVisible() && lblMessage2->isVisible())
        lblMessage2->hide();
    lblMessage2->setVisible(true);
    if (isVisible())
        platform::ui::announce(lblMessage2);
}

void FrmPasswordWindow::showDataSourceKind(bool server) {
    cmbDatabase->setVisible(server);
    lblDatabasePath->setVisible(!server);
    // The caption names what it captions: the list of a server's databases, or the path of the database
    // files. The hidden list takes no name, so that no two objects are named alike.
    QString caption = lblSelectDB->text();
    caption.remove(QLatin1Char('&'));
    lblSelectDB->setBuddy(server ? static_cast<QWidget*>(cmbDatabase) : lblDatabasePath);
    cmbDatabase->setAccessibleName(server ? caption : QString());
    lblDatabasePath->setAccessibleDescription(server ? QString() : caption);
}

void FrmPasswordWindow::closeEvent(QCloseEvent* event) {
    if (working()) {
        event->ignore();
        exitHeld_ = true;
        return;
    }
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

void FrmPasswordWindow::useFormFont(QWidget* widget, double points, bool bold, dialog::TextDrawing drawing) {
    dropFormFont(widget);
    formFonts_.push_back({widget, points, bold, drawing});
    applyFormFont(formFonts_.back(), widget->devicePixelRatioF());
}

void FrmPasswordWindow::dropFormFont(const QWidget* widget) {
    std::erase_if(formFonts_, [&](const FormFont& font) { return font.widget == widget; });
}

void FrmPasswordWindow::applyFormFont(const FormFont& font, qreal devicePixelRatio) {
    if (font.widget)
        font.widget->setFont(dialog::sansSerifFont(font.points, font.bold, devicePixelRatio, font.drawing));
}

void FrmPasswordWindow::applyFormFonts() {
    // The fonts are made for one pixel ratio; only a screen of another ratio needs them made anew.
    const qreal ratio = devicePixelRatioF();
    if (ratio == fontsRatio_)
        return;
    fontsRatio_ = ratio;
    for (const FormFont& font : formFonts_)
        applyFormFont(font, ratio);
}

void FrmPasswordWindow::showEvent(QShowEvent* event) {
    if (QWindow* handle = windowHandle(); handle && !watchingScreen_) {
        watchingScreen_ = true;
        connect(handle, &QWindow::screenChanged, this, [this] { applyFormFonts(); });
    }
    applyFormFonts();
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        owner_.Form_Activate();
        // A hint start-up showed before the window appeared is announced with it.
        if (lblMessage2->isVisibleTo(this) && !lblMessage2->text().isEmpty())
            platform::ui::announce(lblMessage2);
    }
}

void FrmPasswordWindow::focusWhenActive(QWidget* box) {
    // NOTE: a focus set before the window is active makes QDialog hand the box a focus-in event when it
    // is shown, active or not; an empty line edit then draws its cursor and asks the input method
    // which way it leans, which crashes Qt's Wayland input method when the compositor has no seat.
    if (isActiveWindow()) {
        pendingFocus_.clear();
        box->setFocus();
        return;
    }
    pendingFocus_ = box;
}

void FrmPasswordWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && pendingFocus_) {
        QWidget* box = pendingFocus_;
        pendingFocus_.clear();
        box->setFocus();
    }
}

void FrmPasswordWindow::reject() {
    // Esc presses the cancel button.
    BtnExit->click();
}

bool FrmPasswordWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a button that has the focus presses it, as it does on Windows.
    if (auto* button = qobject_cast<QPushButton*>(watched);
        button && !unloaded_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            button->click();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    auto* box = qobject_cast<QLineEdit*>(watched);
    // An unloaded window goes at the next turn of the event loop; the focus it loses on the way is no
    // event of the dialog's any more.
    if ((box != TxtUserName && box != TxtUserPassword) || unloaded_)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        return entryBoxKeyPress(box, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
        // A list or menu that closes gives the focus back; that is no new visit of the box.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason)
            break;
        if (box == TxtUserName)
            owner_.TxtUserName_GotFocus();
        else
            owner_.TxtUserPassword_GotFocus();
        break;
    case QEvent::FocusOut:
        if (box == TxtUserPassword && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            owner_.TxtUserPassword_LostFocus();
        break;
    default:
        break;
    }
    return false;
}

// A key that types a character goes through the box's key handler as its character code: a code set to
// 0 discards the key, another code is typed in its place. Keys without a character (arrows, F1, ...) and
// the keys the dialog itself takes (Tab, Esc) pass untouched.
bool FrmPasswordWindow::entryBoxKeyPress(QLineEdit* box, QKeyEvent* event) {
    const QString text = event->text();
    const int key = event->key();
    if (retyping_ || text.size() != 1 || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
        key == Qt::Key_Escape)
        return false;
    auto keyAscii = static_cast<std::int16_t>(text.at(0).unicode());
    QPointer<QLineEdit> guard(box);
    if (box == TxtUserName)
        owner_.TxtUserName_KeyPress(keyAscii);
    else
        owner_.TxtUserPassword_KeyPress(keyAscii);
    if (keyAscii == 0 || !guard)
        return true;
    const QChar typed(static_cast<char16_t>(keyAscii));
    if (typed == text.at(0))
        return false;
    QKeyEvent retyped(event->type(), key, event->modifiers(), QString(typed), event->isAutoRepeat(),
                      static_cast<quint16>(event->count()));
    retyping_ = true;
    QCoreApplication::sendEvent(box, &retyped);
    retyping_ = false;
    return true;
}

} // namespace varnel
