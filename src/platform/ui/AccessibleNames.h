#pragma once
// Names that assistive tools read from the widget's own accessible name where Qt reads something else.

class QComboBox;

namespace varnel::platform::ui {

// The list is named by its accessible name (its caption) and tells the selected entry as its value. On
// Linux Qt names a list after its selected entry, which a screen reader then reads as the list's name.
void nameByCaption(QComboBox* list);

} // namespace varnel::platform::ui

class QTextBrowser;

namespace varnel::platform::ui {

// The browser is a document for assistive tools (a readable text, named by its accessible name), not the
// label Qt makes of read-only text.
void exposeAsDocument(QTextBrowser* browser);

} // namespace varnel::platform::ui
