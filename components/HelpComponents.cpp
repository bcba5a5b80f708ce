/*
 * Shows HTML help topics when F1 is pressed on a trapped widget. A process-wide HelpState behind
 * one mutex holds the help file set through HelpObject::SetHelpFile and an optional viewer that
 * replaces the default HelpWindowViewer. F1KeyTrap::TrapTheKey turns a window handle into a live
 * widget and gives it to a Filter, which records the widget's context id and watches its key
 * presses. On F1 the filter calls any KeyDown handler, then asks the current viewer to show the
 * topic for the current help file, which helpTopicFile resolves to a page in a folder named after
 * the help file's stem.
 */
#include "components/HelpComponents.h"

#include "components/Languages.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <map>
#include <mutex>

namespace varnel::components {

namespace {

// The key code handed to the KeyDown handler for F1, used in place of Qt's own key value.
constexpr std::int16_t vbKeyF1 = 112;
// The object name lets showTopic find a form's help window again, so a later F1 reuses it.
constexpr const char* kHelpWindowName = "VarnelHelpWindow";

// Shared by every HelpObject and F1KeyTrap in the process; helpFile starts empty and viewer starts
// null.
struct HelpState {
    std::mutex mutex;
    std::string helpFile;
    std::shared_ptr<HelpTopicViewer> viewer;
};

HelpState& helpState() {
    static HelpState state;
    return state;
}

// Packs the modifiers into bits: Shift 1, Control 2, Alt 4; Ctrl+Alt, for example, gives 6.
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

// For a help file whose host path is D/Name.ext and id 57, the folder is D/Name, and the
// candidates are D/Name/<language>/57.html, D/Name/57.html and D/Name/<language>/index.html.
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
    // This last fallback is returned without an existence check; showTopic checks again and shows
    // a notice page when it is missing.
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

// Passing null restores the default window viewer, because helpTopicViewer falls back to it.
void setHelpTopicViewer(std::shared_ptr<HelpTopicViewer> viewer) {
    std::lock_guard lock(helpState().mutex);
    helpState().viewer = std::move(viewer);
}

std::shared_ptr<HelpTopicViewer> helpTopicViewer() {
    // Built on the first call and kept for the whole process; it is returned whenever no viewer
    // has been set.
    static const auto window = std::make_shared<HelpWindowViewer>();
    std::lock_guard lock(helpState().mutex);
    return helpState().viewer ? helpState().viewer : window;
}

void HelpWindowViewer::showTopic(const std::string& helpFile, std::int32_t contextId, QWidget* from) {
    // Without a widget there is no form, so every such call makes a new top-level browser with no
    // parent.
    QWidget* form = from ? from->window() : nullptr;
    // A window of the form's own stays usable while the form runs modal.
    QPointer<QTextBrowser> browser =
        form
            ? form->findChild<QTextBrowser*>(QString::fromLatin1(kHelpWindowName), Qt::FindDirectChildrenOnly)
            : nullptr;
    // The QPointer turns null once the form's browser has been closed, because WA_DeleteOnClose
    // deletes it; a new browser is made then.
    if (!browser) {
        browser = new QTextBrowser(form);
        browser->setObjectName(QString::fromLatin1(kHelpWindowName));
        // Qt::Window makes the child a top-level window of its own, while the form still owns it
        // and deletes it with itself.
        browser->setWindowFlags(Qt::Window);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setWindowTitle(QStringLiteral("Varnel 2.0 Help"));
        browser->setOpenLinks(true);
        browser->resize(520, 400);
    }
    // An empty help file skips the lookup, and the notice page then names only the context id.
    const std::filesystem::path topic =
        helpFile.empty() ? std::filesystem::path() : helpTopicFile(helpFile, contextId);
    if (!topic.empty() && std::filesystem::exists(topic)) {
        browser->setSource(QUrl::fromLocalFile(QString::fromStdString(topic.string())));
    } else {
        // For example, id 57 with help file X gives "There is no help topic 57 in X."; only the
        // file name needs HTML escaping.
        browser->setHtml(QStringLiteral("<h3>Varnel 2.0 Help</h3><p>There is no help topic %1%2.</p>")
                             .arg(contextId)
                             .arg(helpFile.empty() ? QString()
                                                   : QStringLiteral(" in ") +
                                                         QString::fromStdString(helpFile).toHtmlEscaped()));
    }
    browser->show();
    browser->raise();
    browser->activateWindow();
}

// One Filter per F1KeyTrap watches every widget given to it, and ids_ maps each of them to its
// context id.
class F1KeyTrap::Filter final : public QObject {
public:
    void trap(QWidget* widget, std::int32_t helpContextId) {
        // A widget that is trapped again only has its id replaced; the event filter and the
        // destroyed hook are installed once.
        if (!ids_.contains(widget)) {
            widget->installEventFilter(this);
            // Erasing on destruction keeps ids_ from holding the addresses of widgets that are
            // gone.
            QObject::connect(widget, &QObject::destroyed, this, [this](QObject* gone) { ids_.erase(gone); });
        }
        ids_[widget] = helpContextId;
    }
    KeyDownHandler keyDown;

protected:
    // Anything other than an F1 press on a trapped widget passes through unchanged; a handled F1
    // is consumed by returning true.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return false;
        const auto found = ids_.find(watched);
        if (found == ids_.end())
            return false;
        const std::int32_t helpContextId = found->second;
        // The KeyDown handler runs first and may destroy the widget; the QPointer then yields
        // null, and showTopic opens a window with no parent.
        QPointer<QWidget> widget = qobject_cast<QWidget*>(watched);
        std::int16_t keyCode = vbKeyF1;
        std::int16_t shift = shiftState(static_cast<QKeyEvent*>(event)->modifiers());
        if (keyDown)
            keyDown(keyCode, shift);
        helpTopicViewer()->showTopic(currentHelpFile(), helpContextId, widget.data());
        return true;
    }

private:
    std::map<const QObject*, std::int32_t> ids_;
};

F1KeyTrap::F1KeyTrap() : filter_(std::make_unique<Filter>()) {}

F1KeyTrap::~F1KeyTrap() = default;

// Searches all live widgets for one whose address equals hWnd; an unknown or stale handle throws
// InvalidProcedureCall instead of being cast.
void F1KeyTrap::TrapTheKey(std::int64_t hWnd, std::int32_t helpContextId) {
    // A window handle is the widget's address; only a widget that exists is trapped.
    const auto widgets = QApplication::allWidgets();
    const auto found = std::find_if(widgets.begin(), widgets.end(), [&](QWidget* w) {
        return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(w)) == hWnd;
    });
    if (found == widgets.end())
        throw platform::Error(platform::errnum::InvalidProcedureCall, "Invalid procedure call or argument");
    filter_->trap(*found, helpContextId);
}

// One handler serves every widget this trap watches; an empty handler turns the callback off.
void F1KeyTrap::put_KeyDown(KeyDownHandler handler) {
    filter_->keyDown = std::move(handler);
}

} // namespace varnel::components
