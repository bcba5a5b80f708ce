#include "platform/ui/Announcements.h"

#include <QAccessible>
#include <QWidget>

#include <utility>

namespace varnel::platform::ui {

namespace {

// Widgets and their announcements live on the application's thread.
AnnouncementWatcher& watcher() {
    static AnnouncementWatcher current;
    return current;
}

} // namespace

void announce(QWidget* source) {
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    if (watcher())
        watcher()(source);
}

void setAnnouncementWatcher(AnnouncementWatcher newWatcher) {
    watcher() = std::move(newWatcher);
}

} // namespace varnel::platform::ui
