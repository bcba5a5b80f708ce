#include "dialog/QtFormControls.h"

#include <QAbstractButton>
#include <QLabel>

namespace varnel {

void declareControl(QWidget* widget, const char* name, const char* typeName, const QString& tag) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty(kTypeProperty, QString::fromLatin1(typeName));
    // No tag reads as an empty one, and no help context id until the help pass gives one reads as 0.
    if (!tag.isEmpty())
        widget->setProperty(kTagProperty, tag);
}

QtFormControl::QtFormControl(QWidget* widget, std::optional<std::string> typeName)
    : widget_(widget),
      typeName_(typeName ? std::move(*typeName) : widget->property(kTypeProperty).toString().toStdString()) {
    if (const QVariant index = widget->property(kIndexProperty); index.isValid())
        index_ = index.toInt();
}

std::string QtFormControl::typeName() const {
    return typeName_;
}

std::string QtFormControl::name() const {
    return widget_->objectName().toStdString();
}

std::optional<int> QtFormControl::index() const {
    return index_;
}

std::optional<std::string> QtFormControl::caption() const {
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
    return widget_->property(kTagProperty).toString().toStdString();
}

// A property written anew tells the whole widget it changed; one that stays as it is is left alone.
bool QtFormControl::setTag(const std::string& text) {
    const QString tag = QString::fromStdString(text);
    if (widget_->property(kTagProperty).toString() != tag)
        widget_->setProperty(kTagProperty, tag);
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
    return widget_->property(kHelpContextProperty).toInt();
}

bool QtFormControl::setHelpContextId(std::int32_t id) {
    if (widget_->property(kHelpContextProperty).toInt() != id)
        widget_->setProperty(kHelpContextProperty, id);
    return true;
}

std::optional<std::int64_t> QtFormControl::windowHandle() const {
    // The widget's address identifies it to the key trap, which maps it back to the widget.
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(widget_.data()));
}

std::shared_ptr<platform::Object> QtFormControl::object() const {
    const auto* host = dynamic_cast<const OutsideControlHost*>(widget_.data());
    return host ? host->object() : nullptr;
}

QtForm::QtForm(QWidget* window) : window_(window), self_(window) {
    // A control is a widget that carries a type; the widgets Qt makes inside its own controls carry
    // no properties of ours, and asking them by name would search their whole class for it first.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->dynamicPropertyNames().contains(kTypeProperty))
            continue;
        if (QString type = child->property(kTypeProperty).toString(); !type.isEmpty())
            controls_.push_back(std::make_unique<QtFormControl>(child, type.toStdString()));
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
    std::vector<support::FormControl*> result;
    for (auto& control : controls_)
        result.push_back(control.get());
    return result;
}

} // namespace varnel
