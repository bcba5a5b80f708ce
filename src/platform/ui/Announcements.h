#pragma once
// What assistive tools must hear and must not: texts the operator must hear at once, whatever has the
// focus (a refused sign-on, a message the form shows in place), and passwords, which they must never
// receive.

#include <functional>

class QWidget;

namespace varnel::platform::ui {

// Makes the widget (a label that shows a message in place) an alert for assistive tools: each time it
// is shown, screen readers speak its text. Call before the widget is first shown.
void makeAnnouncer(QWidget* widget);

// Sends the widget's alert to assistive tools (and, on Qt 6.8 and later, an announcement of its text).
void announce(QWidget* source);

// From now on the text changes of every password field (a line edit that does not echo what is typed)
// reach assistive tools as mask characters only. Once per process; later calls do nothing.
void protectPasswordFields();

// Test double of the screen reader's bridge, which an offscreen run has not (Qt drops accessibility
// events while no bridge is active): sees every announcement. Null ends the watch.
using AnnouncementWatcher = std::function<void(QWidget* source)>;
void setAnnouncementWatcher(AnnouncementWatcher watcher);

} // namespace varnel::platform::ui
