#pragma once
// The form passes (language strings, context help) over a Qt form. Each widget that stands for a control
// carries its object name (the control's name); its class name, tag, help context id and, for a member of
// a control array, its index are the control's facts, kept beside the widget for as long as it lives.

#include "support/FormControls.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// What the form passes know of a control. Not Qt dynamic properties: each write of one is an event sent
// through the application, and each read searches the widget's class first.
struct ControlFacts {
    QString type;
    QString tag;
    std::int32_t helpContextId = 0;
    std::optional<int> index;
};

// Marks a widget as a control of its form.
void declareControl(QWidget* widget, const char* name, const char* typeName, const QString& tag = {});
// The facts of a control; nullptr for a widget that was not declared one (or is gone).
ControlFacts* controlFacts(const QObject* widget);

// An outside (ActiveX) control on a form: an invisible widget that holds the control's object.
class OutsideControlHost final : public QWidget {
public:
    OutsideControlHost(QWidget* parent, std::shared_ptr<platform::Object> object)
        : QWidget(parent), object_(std::move(object)) {
        hide();
    }
    const std::shared_ptr<platform::Object>& object() const { return object_; }

private:
    std::shared_ptr<platform::Object> object_;
};

class QtFormControl : public support::FormControl {
public:
    explicit QtFormControl(QWidget* widget);
    std::string typeName() const override;
    std::string name() const override;
    std::optional<int> index() const override;
    std::optional<std::string> caption() const override;
    bool setCaption(const std::string& text) override;
    std::optional<std::string> tag() const override;
    bool setTag(const std::string& text) override;
    std::optional<std::string> toolTipText() const override;
    bool setToolTipText(const std::string& text) override;
    std::optional<std::int32_t> helpContextId() const override;
    bool setHelpContextId(std::int32_t id) override;
    std::optional<std::int64_t> windowHandle() const override;
    std::shared_ptr<platform::Object> object() const override;

protected:
    QPointer<QWidget> widget_;
    // The widget's facts; a widget not declared (a form made in code) gets empty ones.
    ControlFacts* facts() const;
};

// The form: the window itself and every declared control below it, in creation order.
class QtForm : public support::Form {
public:
    explicit QtForm(QWidget* window);
    std::string name() const override { return self_.name(); }
    std::optional<std::string> caption() const override;
    bool setCaption(const std::string& text) override;
    std::optional<std::string> tag() const override { return self_.tag(); }
    bool setTag(const std::string& text) override { return self_.setTag(text); }
    std::optional<std::int32_t> helpContextId() const override { return self_.helpContextId(); }
    bool setHelpContextId(std::int32_t id) override { return self_.setHelpContextId(id); }
    std::optional<std::int64_t> windowHandle() const override { return self_.windowHandle(); }
    std::vector<support::FormControl*> controls() override;

private:
    QPointer<QWidget> window_;
    QtFormControl self_;
    std::vector<std::unique_ptr<QtFormControl>> controls_;
};

} // namespace varnel
