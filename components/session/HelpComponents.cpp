/*
 * Opens help topics for the F1 key. A process-wide help state holds the help file set through
 * HelpObject and an optional replacement viewer, and helpTopicViewer hands out either that viewer
 * or a shared HelpWindowViewer. F1KeyTrap puts one event filter on each trapped widget. An F1
 * press on such a widget first reports the key to the KeyDown handler, then asks the viewer to
 * show that widget's context id from the current help file. HelpWindowViewer finds the topic with
 * helpTopicFile and shows it in one help window per form, which is made on first use and destroyed
 * when closed.
 */
#include "components/session/HelpComponents.h"

#include "components/session/Languages.h"
#include "platform/stores/IniDocument.h"
#include "platform/system/Paths.h"
#include "platform/ui/AccessibleNames.h"
#include "platform/vb/Error.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <map>
#include <mutex>

namespace varnel::components {

namespace {

// The key code handed to the KeyDown handler for every trapped F1 press.
constexpr std::int16_t vbKeyF1 = 112;
// Object name by which showTopic finds a form's existing help window among the form's direct
// children.
constexpr const char* kHelpWindowName = "VarnelHelpWindow";

// Every read or write of these fields in the code below takes mutex first.
struct HelpState {
    std::mutex mutex;
    std::string helpFile;
    std::shared_ptr<HelpTopicViewer> viewer;
};

// A function-local static, so it is built on first use and its initialization is thread-safe.
HelpState& helpState() {
    static HelpState state;
    return state;
}

// Packs the modifiers into the KeyDown shift mask: Shift 1, Control 2, Alt 4. Shift+Control gives
// 3, and other modifiers such as Meta are ignored.
std::int16_t shiftState(Qt::KeyboardModifiers modifiers) {
    std::int16_t shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

} // namespace

std::filesystem::path helpTopicFile(const std::string& helpFile, std::int32_t contextId) {
    const std::filesystem::path file = platform::toHostPath(helpFile);
    const std::filesystem::path folder = file.parent_path() / file.stem();
    const std::string page = std::to_string(contextId) + ".html";
    // The chosen language's topic, else the English one, else a contents page.
    const std::filesystem::path language = folder / std::to_string(chosenLanguage());
    for (const auto& candidate : {language / page, folder / page, language / "index.html"}) {
        if (std::filesystem::exists(candidate))
            return candidate;
    }
    return folder / "index.html";
}

std::string currentHelpFile() {
    std::lock_guard lock(helpState().mutex);
    return helpState().helpFile;
}

void HelpObject::SetHelpFile(const std::string& helpFile) {
    std::lock_guard lock(helpState().mutex);
    helpState().helpFile = helpFile;
}

void setHelpTopicViewer(std::shared_ptr<HelpTopicViewer> viewer) {
    std::lock_guard lock(helpState().mutex);
    helpState().viewer = std::move(viewer);
}

// The default viewer is made once and never replaced. An installed viewer wins while it is set;
// installing null falls back to the default.
std::shared_ptr<HelpTopicViewer> helpTopicViewer() {
    static const auto window = std::make_shared<HelpWindowViewer>();
    std::lock_guard lock(helpState().mutex);
    return helpState().viewer ? helpState().viewer : window;
}

namespace {

// The help's title in the chosen language ([Help] Title of the language's help.ini), else English.
QString helpTitle() {
    // Read from the language's help.ini on every call; an absent or empty title falls back to the
    // English one.
    const std::int32_t language = chosenLanguage();
    if (language != kEnglish) {
        const platform::IniDocument texts(languageFolder(language) / "help.ini");
        if (const auto title = texts.get("Help", "Title"); title && !title->empty())
            return QString::fromStdString(*title);
    }
    return QStringLiteral("Varnel 2.0 Help");
}

// The help window: a window of its own (a modal form does not block it; assistive tools see a dialog named
// by its title) holding the topic as a document a screen reader reads; Esc closes it (the topic passes the
// key on).
class HelpWindow final : public QDialog {
public:
    // Qt::Window makes the dialog a top-level window owned by the form rather than embedded in it,
    // so it is destroyed with the form but moves on its own.
    explicit HelpWindow(QWidget* form) : QDialog(form, Qt::Window) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only a bare Esc closes the window; Shift+Esc and all other keys go to QDialog's default
        // handling.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

QTextBrowser* makeHelpWindow(QWidget* form) {
    auto* window = new HelpWindow(form);
    window->setObjectName(QString::fromLatin1(kHelpWindowName));
    // Closing deletes the window, so the next showTopic for that form finds no child and builds a
    // new window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(helpTitle());
    window->resize(520, 400);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("HelpTopic"));
    platform::ui::exposeAsDocument(browser);
    browser->setOpenLinks(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    // The topic's title names the document.
    QObject::connect(browser, &QTextBrowser::sourceChanged, browser,
                     [browser] { browser->setAccessibleName(browser->documentTitle()); });
    // The browser is returned, not the dialog; callers reach the dialog through browser->window().
    return browser;
}

} // namespace

void HelpWindowViewer::showTopic(const std::string& helpFile, std::int32_t contextId, QWidget* from) {
    // A null from, as when the trapped widget was destroyed in the KeyDown handler, gives a
    // parentless help window.
    QWidget* form = from ? from->window() : nullptr;
    // A window of the form's own stays usable while the form runs modal.
    QPointer<QWidget> window =
        form ? form->findChild<QWidget*>(QString::fromLatin1(kHelpWindowName), Qt::FindDirectChildrenOnly)
             : nullptr;
    QTextBrowser* browser =
        window ? window->findChild<QTextBrowser*>(QStringLiteral("HelpTopic")) : makeHelpWindow(form);
    window = browser->window();
    const std::filesystem::path topic =
        helpFile.empty() ? std::filesystem::path() : helpTopicFile(helpFile, contextId);
    if (!topic.empty() && std::filesystem::exists(topic)) {
        browser->setSource(QUrl::fromLocalFile(QString::fromStdString(topic.string())));
    } else {
        browser->setHtml(QStringLiteral("<h3>%1</h3><p>There is no help topic %2%3.</p>")
                             .arg(window->windowTitle().toHtmlEscaped())
                             .arg(contextId)
                             .arg(helpFile.empty() ? QString()
                                                   : QStringLiteral(" in ") +
                                                         QString::fromStdString(helpFile).toHtmlEscaped()));
        // The fallback page has no title of its own, so the document takes the window's title.
        browser->setAccessibleName(window->windowTitle());
    }
    // The window is raised and activated even when already shown, so a second F1 brings it forward
    // and moves focus to the topic.
    window->show();
    window->raise();
    window->activateWindow();
    browser->setFocus();
}

class F1KeyTrap::Filter final : public QObject {
public:
    // Trapping the same widget again only changes its id; the filter and the destroyed connection
    // are added once. The entry is erased when the widget goes, so a later widget at the same
    // address starts untrapped.
    void trap(QWidget* widget, std::int32_t helpContextId) {
        if (!ids_.contains(widget)) {
            widget->installEventFilter(this);
            QObject::connect(widget, &QObject::destroyed, this, [this](QObject* gone) { ids_.erase(gone); });
        }
        ids_[widget] = helpContextId;
    }
    KeyDownHandler keyDown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return false;
        const auto found = ids_.find(watched);
        if (found == ids_.end())
            return false;
        // Copied before the handler runs. The handler may destroy the widget, whose destroyed
        // signal erases the entry the iterator points at; the QPointer then turns null.
        const std::int32_t helpContextId = found->second;
        QPointer<QWidget> widget = qobject_cast<QWidget*>(watched);
        std::int16_t keyCode = vbKeyF1;
        std::int16_t shift = shiftState(static_cast<QKeyEvent*>(event)->modifiers());
        if (keyDown)
            keyDown(keyCode, shift);
        helpTopicViewer()->showTopic(currentHelpFile(), helpContextId, widget.data());
        // Consuming the press keeps F1 from reaching the widget itself.
        return true;
    }

private:
    std::map<const QObject*, std::int32_t> ids_;
};

F1KeyTrap::F1KeyTrap() : filter_(std::make_unique<Filter>()) {}

F1KeyTrap::~F1KeyTrap() = default;

void F1KeyTrap::TrapTheKey(std::int64_t hWnd, std::int32_t helpContextId) {
    // A window handle is the widget's address; only a widget that exists is trapped.
    const auto widgets = QApplication::allWidgets();
    const auto found = std::find_if(widgets.begin(), widgets.end(), [&](QWidget* w) {
        // The handle is compared with each live widget's address; when nothing matches, the call
        // throws InvalidProcedureCall and traps nothing.
        return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(w)) == hWnd;
    });
    if (found == widgets.end())
        throw platform::Error(platform::errnum::InvalidProcedureCall, "Invalid procedure call or argument");
    filter_->trap(*found, helpContextId);
}

void F1KeyTrap::put_KeyDown(KeyDownHandler handler) {
    // Replaces any earlier handler for all widgets this trap filters. With an empty handler the
    // key is not reported, but F1 still opens help.
    filter_->keyDown = std::move(handler);
}

} // namespace varnel::components
