/*
 * Replaces Qt's accessible interfaces for chosen combo boxes and text browsers. nameByCaption and
 * exposeAsDocument record each widget's kind in an ObjectFacts table and install a single factory,
 * once per process. Qt then calls captionedListFactory for objects it needs interfaces for. The
 * factory builds a CaptionedListAccessible or DocumentAccessible only when the recorded kind
 * matches the widget's actual class, and otherwise returns null so that Qt's defaults apply.
 * Entries vanish with their widgets.
 */
#include "platform/ui/AccessibleNames.h"

#include "platform/ui/ObjectFacts.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

namespace varnel::platform::ui {

namespace {

// The widgets exposed in a form of ours: Qt asks the factory for every object an accessibility event
// names, so the answer must be quick for the many that are none of them.
enum class Exposed { NamedByCaption, Document };
ObjectFacts<Exposed>& exposed() {
    static ObjectFacts<Exposed> widgets;
    return widgets;
}

// A list of choices: its name the caption, its value the entry selected; pressing opens it.
class CaptionedListAccessible final : public QAccessibleWidget {
public:
    explicit CaptionedListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // A set caption wins; an empty accessible name falls back to the selected entry's text, as
        // Qt itself would.
        if (t == QAccessible::Name && !list()->accessibleName().isEmpty())
            return list()->accessibleName();
        if (t == QAccessible::Name || t == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // A list whose popup view is missing or hidden counts as collapsed; expanded and collapsed
        // are always opposite.
        s.expanded = list()->view() && list()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    // Both actions open the popup, so a tool that invokes either the menu action or the press
    // action gets the same result.
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& action) const override {
        return action == showMenuAction() || action == pressAction() ? QComboBox::tr("Open the list")
                                                                     : QString();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            list()->showPopup();
    }
};

// Read-only rich text as a document: its text, caret and geometry through the text interface.
class DocumentAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DocumentAccessible(QTextBrowser* browser) : QAccessibleWidget(browser, QAccessible::Document) {}

    QTextBrowser* browser() const { return static_cast<QTextBrowser*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return browser()->accessibleName();
        if (t == QAccessible::Value)
            return browser()->toPlainText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.focusable = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text interface over the browser's document.
    QString text(int startOffset, int endOffset) const override {
        // Offsets count characters of the document's plain text, and mid clips at the end: for
        // "Hello", (3, 10) gives "lo".
        return plain().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(plain().size()); }
    int cursorPosition() const override { return browser()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = browser()->textCursor();
        cursor.setPosition(position);
        browser()->setTextCursor(cursor);
    }
    // Only selection index 0 exists; any other index, or no selection at all, reports the range 0
    // to 0.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        const QTextCursor cursor = browser()->textCursor();
        *startOffset = selectionIndex == 0 && cursor.hasSelection() ? cursor.selectionStart() : 0;
        *endOffset = selectionIndex == 0 && cursor.hasSelection() ? cursor.selectionEnd() : 0;
    }
    int selectionCount() const override { return browser()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Setting the cursor to its own position drops the anchor, which clears the selection and
    // keeps the caret where it is.
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor cursor = browser()->textCursor();
        cursor.setPosition(startOffset);
        // KeepAnchor leaves the anchor at startOffset, so the selection spans from start to end;
        // an end before the start selects backwards.
        cursor.setPosition(endOffset, QTextCursor::KeepAnchor);
        browser()->setTextCursor(cursor);
    }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(browser()->document());
        // The offset is clamped to 0..characterCount, so a request past the end gets the rectangle
        // after the last character.
        cursor.setPosition(qBound(0, offset, characterCount()));
        const QRect local = browser()->cursorRect(cursor);
        // cursorRect is in viewport coordinates, so its corner is mapped to screen coordinates
        // while its size stays the same.
        return QRect(browser()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return browser()->cursorForPosition(browser()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int startIndex, int) override {
        QTextCursor cursor(browser()->document());
        // The start index is clamped in the same way, and the caret moves there and is scrolled
        // into view; the end index is ignored.
        cursor.setPosition(qBound(0, startIndex, characterCount()));
        browser()->setTextCursor(cursor);
        browser()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        // No text attributes are reported: the run is empty, starting and ending at the offset.
        return {};
    }

private:
    QString plain() const { return browser()->document()->toPlainText(); }
};

QAccessibleInterface* captionedListFactory(const QString&, QObject* object) {
    const Exposed* how = exposed().find(object);
    if (!how)
        return nullptr;
    // The class checks keep a mismatched record from building an interface: a combo box recorded
    // as a document gets none.
    if (auto* list = qobject_cast<QComboBox*>(object); list && *how == Exposed::NamedByCaption)
        return new CaptionedListAccessible(list);
    if (auto* browser = qobject_cast<QTextBrowser*>(object); browser && *how == Exposed::Document)
        return new DocumentAccessible(browser);
    return nullptr;
}

void installFactory() {
    // The static's initializer runs once, so the factory is installed a single time however many
    // widgets are registered.
    static const bool installed = [] {
        QAccessible::installFactory(&captionedListFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

void nameByCaption(QComboBox* list) {
    installFactory();
    // of() adds the entry together with its cleanup on destruction; a later call overwrites the
    // kind, so the last call decides.
    exposed().of(list) = Exposed::NamedByCaption;
}

void exposeAsDocument(QTextBrowser* browser) {
    installFactory();
    exposed().of(browser) = Exposed::Document;
}

} // namespace varnel::platform::ui
