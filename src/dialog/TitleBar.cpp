/*
 * Gives the login dialog a title bar of its own. addTitleBar makes the dialog frameless, adds the
 * bar as a child at the top, moves every other direct child down by the bar's height and grows the
 * fixed size by the same amount. The bar keeps its label in step with the dialog's title through
 * an event filter on the dialog. Its close box closes the dialog, and a left-button press hands
 * the move to the window system. The dialog's size and children are read when addTitleBar is
 * called, so call it once both are final.
 */
#include "dialog/TitleBar.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace varnel::dialog {

namespace {

class TitleBar final : public QWidget {
public:
    explicit TitleBar(QDialog& dialog) : QWidget(&dialog), dialog_(dialog) {
        setObjectName(QStringLiteral("TitleBar"));
        setAutoFillBackground(true);
        QPalette colours = palette();
        // The bar takes the active button colours for its background and text, so it stands apart
        // from the dialog's own window colour.
        colours.setColor(QPalette::Window, colours.color(QPalette::Active, QPalette::Button));
        colours.setColor(QPalette::WindowText, colours.color(QPalette::Active, QPalette::ButtonText));
        setPalette(colours);

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 2, 2, 2);
        title_ = new QLabel(dialog.windowTitle(), this);
        title_->setObjectName(QStringLiteral("TitleBarTitle"));
        close_ = new QToolButton(this);
        close_->setObjectName(QStringLiteral("TitleBarClose"));
        close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        close_->setAutoRaise(true);
        // The dialog's tab order stays the design's: the close box is for the pointer, Esc and Exit for
        // the keyboard.
        close_->setFocusPolicy(Qt::NoFocus);
        close_->setAccessibleName(QStringLiteral("Close"));
        // QWidget::close sends the dialog a close event, the same path the frame's close box
        // takes, so the dialog's close handling still runs.
        QObject::connect(close_, &QToolButton::clicked, &dialog, &QWidget::close);
        layout->addWidget(title_, 1);
        layout->addWidget(close_);
        // The filter exists only to catch title changes; it passes every event on.
        dialog.installEventFilter(this);
    }

protected:
    // The base filter returns false, so each event still reaches the dialog unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog_ && event->type() == QEvent::WindowTitleChange)
            title_->setText(dialog_.windowTitle());
        return QWidget::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            if (QWindow* handle = window()->windowHandle())
                handle->startSystemMove();
        QWidget::mousePressEvent(event);
    }

private:
    QDialog& dialog_;
    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
};

} // namespace

bool drawsOwnTitleBar() {
    // Qt's Wayland platform plugins are all named "wayland" or "wayland-…", so a prefix test
    // covers each of them.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void addTitleBar(QDialog& dialog) {
    // Changing window flags on a shown widget hides it, so this belongs before the dialog is
    // shown.
    dialog.setWindowFlag(Qt::FramelessWindowHint);
    // The size is read before the bar exists, as the content size. For example, a 400x300 dialog
    // with a 24-pixel bar moves its children down 24 and becomes fixed at 400x324.
    const QSize content = dialog.size();
    auto* bar = new TitleBar(dialog);
    const int height = bar->sizeHint().height();
    // Only direct children are moved; their own children move with them. The bar is skipped
    // because it is already a direct child placed at the top.
    for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != bar)
            child->move(child->x(), child->y() + height);
    bar->setGeometry(0, 0, content.width(), height);
    dialog.setFixedSize(content.width(), content.height() + height);
}

} // namespace varnel::dialog
