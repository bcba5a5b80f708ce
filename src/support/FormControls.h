#pragma once
// What the generic passes over a form (language strings, context help) ask of a form and its controls.
// A property a control does not have answers nullopt / false, and the passes skip it.

#include "platform/com/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::support {

class FormControl {
public:
    virtual ~FormControl() = default;
    // The class name: "Label", "TextBox", "CommandButton", "ComboBox", "CheckBox", "PictureBox", ...
    virtual std::string typeName() const = 0;
    virtual std::string name() const = 0;
    // The index of a member of a control array.
    virtual std::optional<int> index() const { return std::nullopt; }

    virtual std::optional<std::string> caption() const { return std::nullopt; }
    virtual bool setCaption(const std::string&) { return false; }
    virtual std::optional<std::string> tag() const { return std::nullopt; }
    virtual bool setTag(const std::string&) { return false; }
    virtual std::optional<std::string> toolTipText() const { return std::nullopt; }
    virtual bool setToolTipText(const std::string&) { return false; }
    virtual std::optional<std::int32_t> helpContextId() const { return std::nullopt; }
    virtual bool setHelpContextId(std::int32_t) { return false; }
    virtual std::optional<std::int64_t> windowHandle() const { return std::nullopt; }
    // The object behind an outside (ActiveX) control, which late-bound calls go to; empty for others.
    virtual std::shared_ptr<platform::Object> object() const { return {}; }
};

class Form : public FormControl {
public:
    std::string typeName() const override { return "Form"; }
    virtual std::vector<FormControl*> controls() = 0;
};

} // namespace varnel::support
