#include "platform/ui/Announcements.h"

#include "platform/ui/ObjectFacts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QWidget>

#include <utility>

namespace varnel::platform::ui {

namespace {

// Widgets and their announcements live on the application's thread.
AnnouncementWatcher& watcher() {
    static AnnouncementWatcher current;
    return current;
}

// The widgets that announce. Qt asks the factory for every object an accessibility event names, so the
// answer must be quick for the many that are none of them.
struct Announcer {};
ObjectFacts<Announcer>& announcers() {
    static ObjectFacts<Announcer> widgets;
    return widgets;
}

// A label that announces: an alert (AT-SPI's "alert" role) named by its text. Screen readers speak an
// alert when it is shown; the bridge of Qt 6.4 drops Qt's own alert events.
class AnnouncerAccessible final : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Description) {
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* announcerFactory(const QString&, QObject* object) {
    if (!announcers().find(object))
        return nullptr;
    if (auto* widget = qobject_cast<QWidget*>(object))
        return new AnnouncerAccessible(widget);
    return nullptr;
}

// --- Password fields -----------------------------------------------------------------------------------

QAccessible::UpdateHandler& handlerBefore() {
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

void maskPasswords(QAccessibleEvent* event);

// Hands an event on as if no filter were installed: to the handler before ours, else to the platform's
// bridge, which Qt calls only while no handler is installed.
void forward(QAccessibleEvent* event) {
    if (handlerBefore()) {
        handlerBefore()(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&maskPasswords);
}

const QLineEdit* passwordField(QObject* object) {
    const auto* edit = qobject_cast<const QLineEdit*>(object);
    return edit && edit->echoMode() != QLineEdit::Normal ? edit : nullptr;
}

QString masked(const QLineEdit* edit, qsizetype length) {
    if (edit->echoMode() == QLineEdit::NoEcho)
        return {};
    const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    return QString(length, mask);
}

// NOTE: Qt's line edit sends the typed characters themselves in its text events, also in password mode.
void maskPasswords(QAccessibleEvent* event) {
    const QLineEdit* edit = passwordField(event->object());
    if (!edit) {
        forward(event);
        return;
    }
    QObject* object = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent safe(object, inserted->changePosition(),
                                        masked(edit, inserted->textInserted().size()));
        forward(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent safe(object, removed->changePosition(),
                                        masked(edit, removed->textRemoved().size()));
        forward(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent safe(object, updated->changePosition(),
                                        masked(edit, updated->textRemoved().size()),
                                        masked(edit, updated->textInserted().size()));
        forward(&safe);
        return;
    }
    case QAccessible::ValueChanged: {
        QAccessibleValueChangeEvent safe(object, masked(edit, edit->text().size()));
        forward(&safe);
        return;
    }
    default:
        forward(event);
    }
}

} // namespace

void makeAnnouncer(QWidget* widget) {
    static const bool installed = [] {
        QAccessible::installFactory(&announcerFactory);
        return true;
    }();
    (void)installed;
    announcers().of(widget);
}

void announce(QWidget* source) {
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (const auto* label = qobject_cast<const QLabel*>(source)) {
        QAccessibleAnnouncementEvent announcement(source, label->text());
        QAccessible::updateAccessibility(&announcement);
    }
#endif
    if (watcher())
        watcher()(source);
}

void protectPasswordFields() {
    static const bool installed = [] {
        handlerBefore() = QAccessible::installUpdateHandler(&maskPasswords);
        return true;
    }();
    (void)installed;
}

void setAnnouncementWatcher(AnnouncementWatcher newWatcher) {
    watcher() = std::move(newWatcher);
}

} // namespace varnel::platform::ui
