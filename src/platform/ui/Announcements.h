#pragma once
// Texts the operator must hear at once, whatever has the focus (a refused sign-on, a message box): an
// alert of the widget that shows the text, which a screen reader speaks.

#include <functional>

class QWidget;

namespace varnel::platform::ui {

// Sends the widget's alert to assistive tools.
void announce(QWidget* source);

// Test double of the screen reader's bridge, which an offscreen run has not (Qt drops accessibility
// events while no bridge is active): sees every announcement. Null ends the watch.
using AnnouncementWatcher = std::function<void(QWidget* source)>;
void setAnnouncementWatcher(AnnouncementWatcher watcher);

} // namespace varnel::platform::ui
