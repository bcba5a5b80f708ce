#pragma once
// The window of the login dialog: its controls at their places, and the events it hands to FrmPassword.

#include "dialog/DialogLook.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnel {

class FrmPassword;
class OutsideControlHost;
namespace dialog {
class PictureBox;
}

class FrmPasswordWindow : public QDialog {
    Q_OBJECT
public:
    explicit FrmPasswordWindow(FrmPassword& owner);

    // The controls, named as the dialog's procedures know them.
    dialog::PictureBox* VSElasticform = nullptr;
    QLabel* LblSysLogin = nullptr;
    dialog::PictureBox* ChildPicture = nullptr;
    QLabel* lblOperator = nullptr;
    QLineEdit* TxtUserName = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* TxtUserPassword = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnExit = nullptr;
    QLabel* lblMessage2 = nullptr;
    QCheckBox* chkProvider = nullptr;
    QLabel* lblSelectDB = nullptr;
    QPushButton* cmdDatabase = nullptr;
    QComboBox* cmbDatabase = nullptr;
    QLabel* lblDatabasePath = nullptr;
    QLabel* lbDSNname = nullptr;
    QLabel* lblCopyright = nullptr;
    QCheckBox* chkHybrid = nullptr;
    QLabel* lblEnableHyblid = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    // Outside the container: the F1 key trap control.
    OutsideControlHost* F1KeyTrap1 = nullptr;

    // The unload handlers have run for this window; closing it must not run them again.
    bool unloaded() const { return unloaded_; }
    void markUnloaded() { unloaded_ = true; }
    // Hides the window and ends a modal run of it.
    void finish();
    // Shows the retry hint in lblMessage2 and has assistive tools announce it (at once, or when the
    // window appears).
    void showRetryHint(const QString& text);
    // Shows the list of databases (a server) or the path of the database files, and names it by its caption.
    void showDataSourceKind(bool server);
    // A control's "MS Sans Serif" size and weight: the face that draws it depends on the device pixel ratio
    // of the screen the window is on, and is chosen again when that changes. A control dropped keeps the
    // font it is given.
    void useFormFont(QWidget* widget, double points, bool bold,
                     dialog::TextDrawing drawing = dialog::TextDrawing::ByStyle);
    void dropFormFont(const QWidget* widget);

    // While the database works for a handler the window goes on painting, but only Exit takes input:
    // Exit, Esc or closing the window is held and handed on once the handler is done.
    class Working {
    public:
        explicit Working(FrmPasswordWindow& window);
        ~Working();
        Working(const Working&) = delete;
        Working& operator=(const Working&) = delete;

    private:
        FrmPasswordWindow& window_;
    };
    // One more wait under way (on), or one less; input is held while any is.
    void holdInput(bool on);
    bool working() const { return working_ > 0; }
    bool exitHeld() const { return exitHeld_; }
    // Whether an Exit was held; it is handed on only once.
    bool takeHeldExit() { return std::exchange(exitHeld_, false); }
    // The box takes the focus now when the window is active, else once the compositor activates it.
    void focusWhenActive(QWidget* box);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override;
    // The key and focus handlers of the two entry boxes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool entryBoxKeyPress(QLineEdit* box, QKeyEvent* event);
    // Chooses the faces of the form's controls for the device pixel ratio the window is shown at.
    void applyFormFonts();

public:
    // Whether input to watched is kept from it while the database works.
    bool heldBack(QObject* watched, QEvent* event) const;

private:
    FrmPassword& owner_;
    bool unloaded_ = false;
    bool activated_ = false;
    // The box that takes the focus when the window becomes active.
    QPointer<QWidget> pendingFocus_;
    bool watchingScreen_ = false;
    struct FormFont {
        QPointer<QWidget> widget;
        double points;
        bool bold;
        dialog::TextDrawing drawing;
    };
    static void applyFormFont(const FormFont& font, qreal devicePixelRatio);
    std::vector<FormFont> formFonts_;
    qreal fontsRatio_ = 0; // the pixel ratio the form's fonts were made for
    // Set while a key changed by a key handler is handed on to its box.
    bool retyping_ = false;
    int working_ = 0;
    bool exitHeld_ = false;
    // Watches the whole application's input while the database works.
    std::unique_ptr<QObject> inputHold_;
};

// Twips of the form's design to pixels: 15 twips a pixel, to the nearest pixel.
constexpr int twips(int value) {
    return value >= 0 ? (value + 7) / 15 : -((-value + 7) / 15);
}

} // namespace varnel
