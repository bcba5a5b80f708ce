/*
 * Fits Qt widgets to support::FormControl for the form passes. One table holds a ControlFacts
 * record for each declared widget. The name comes from the object name, the caption from a label's
 * or button's text, and the tooltip from the widget; type, tag, help id and index come from the
 * facts. QtForm lists the declared descendants when it is built and shows the window itself
 * through self_. For a control to be listed, declareControl must run before the QtForm is made.
 */
#include "dialog/QtFormControls.h"

#include "platform/ui/ObjectFacts.h"

#include <QAbstractButton>
#include <QLabel>

namespace varnel {

namespace {

// The application's thread only, as the widgets themselves.
platform::ui::ObjectFacts<ControlFacts>& allFacts() {
    // This is a function-local static, made on first use.
    static platform::ui::ObjectFacts<ControlFacts> facts;
    return facts;
}

} // namespace

void declareControl(QWidget* widget, const char* name, const char* typeName, const QString& tag) {
    widget->setObjectName(QString::fromLatin1(name));
    // Assigning here replaces any earlier facts with a help id of 0 and no index.
    allFacts().of(widget) = ControlFacts{QString::fromLatin1(typeName), tag, 0, std::nullopt};
}

ControlFacts* controlFacts(const QObject* widget) {
    return allFacts().find(widget);
}

QtFormControl::QtFormControl(QWidget* widget) : widget_(widget) {}

ControlFacts* QtFormControl::facts() const {
    if (!widget_) {
        // A widget that went while a pass ran: what is said of it goes nowhere.
        static ControlFacts gone;
        // A single shared record stands for every gone widget. It is cleared on each call so
        // values written through an earlier call do not show up again.
        gone = {};
        return &gone;
    }
    return &allFacts().of(widget_.data());
}

std::string QtFormControl::typeName() const {
    return facts()->type.toStdString();
}

std::string QtFormControl::name() const {
    return widget_->objectName().toStdString();
}

std::optional<int> QtFormControl::index() const {
    return facts()->index;
}

std::optional<std::string> QtFormControl::caption() const {
    // Only labels and buttons have a caption; setCaption returns false for any other widget.
    if (const auto* label = qobject_cast<const QLabel*>(widget_.data()))
        return label->text().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget_.data()))
        return button->text().toStdString();
    return std::nullopt;
}

bool QtFormControl::setCaption(const std::string& text) {
    if (auto* label = qobject_cast<QLabel*>(widget_.data())) {
        label->setText(QString::fromStdString(text));
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget_.data())) {
        button->setText(QString::fromStdString(text));
        return true;
    }
    return false;
}

std::optional<std::string> QtFormControl::tag() const {
    // The tag is never empty-optional; an undeclared control reports an empty string.
    return facts()->tag.toStdString();
}

bool QtFormControl::setTag(const std::string& text) {
    facts()->tag = QString::fromStdString(text);
    return true;
}

std::optional<std::string> QtFormControl::toolTipText() const {
    return widget_->toolTip().toStdString();
}

bool QtFormControl::setToolTipText(const std::string& text) {
    widget_->setToolTip(QString::fromStdString(text));
    return true;
}

std::optional<std::int32_t> QtFormControl::helpContextId() const {
    return facts()->helpContextId;
}

bool QtFormControl::setHelpContextId(std::int32_t id) {
    facts()->helpContextId = id;
    return true;
}

std::optional<std::int64_t> QtFormControl::windowHandle() const {
    // The widget's address identifies it to the key trap, which maps it back to the widget.
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(widget_.data()));
}

std::shared_ptr<platform::Object> QtFormControl::object() const {
    // Only an OutsideControlHost carries an object; any other widget gives nullptr.
    const auto* host = dynamic_cast<const OutsideControlHost*>(widget_.data());
    return host ? host->object() : nullptr;
}

QtForm::QtForm(QWidget* window) : window_(window), self_(window) {
    // findChildren searches all descendants, not only direct children. Widgets with no facts or an
    // empty type name are skipped, and widgets declared later are never added.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (const ControlFacts* facts = controlFacts(child); facts && !facts->type.isEmpty())
            controls_.push_back(std::make_unique<QtFormControl>(child));
    }
}

std::optional<std::string> QtForm::caption() const {
    return window_->windowTitle().toStdString();
}

bool QtForm::setCaption(const std::string& text) {
    window_->setWindowTitle(QString::fromStdString(text));
    return true;
}

std::vector<support::FormControl*> QtForm::controls() {
    // The pointers are owned by controls_ and are valid only while this QtForm lives.
    std::vector<support::FormControl*> result;
    for (auto& control : controls_)
        result.push_back(control.get());
    return result;
}

} // namespace varnel
