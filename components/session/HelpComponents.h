#pragma once
// The help object and the F1 key trap, and the help window that shows a topic.
//
// A help file "dir\Name.chm" is a folder of HTML topics, dir\Name\, one file a help context id:
// "<id>.html", with "index.html" for an id that has no topic of its own; a language other than English
// has its topics in dir\Name\<LanguageId>\.

#include "outside/Help.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class QWidget;

namespace varnel::components {

// The topic file F1 opens for a help context id, in the chosen language where it has one (it may not
// exist).
std::filesystem::path helpTopicFile(const std::string& helpFile, std::int32_t contextId);

// The help file the help object was last given; empty before.
std::string currentHelpFile();

// Shows a help topic: the seam between F1 and what the operator sees.
class HelpTopicViewer {
public:
    virtual ~HelpTopicViewer() = default;
    // from is the control that had the focus when F1 was pressed.
    virtual void showTopic(const std::string& helpFile, std::int32_t contextId, QWidget* from) = 0;
};

// The production viewer: a help window beside the form, which stays usable while the form is modal.
class HelpWindowViewer final : public HelpTopicViewer {
public:
    void showTopic(const std::string& helpFile, std::int32_t contextId, QWidget* from) override;
};

// The viewer F1 uses; null puts the help window back.
void setHelpTopicViewer(std::shared_ptr<HelpTopicViewer> viewer);
std::shared_ptr<HelpTopicViewer> helpTopicViewer();

class HelpObject final : public outside::IHelpObject {
public:
    void SetHelpFile(const std::string& helpFile) override;
};

class F1KeyTrap final : public outside::IF1KeyTrap {
public:
    F1KeyTrap();
    ~F1KeyTrap() override;
    void TrapTheKey(std::int64_t hWnd, std::int32_t helpContextId) override;
    void put_KeyDown(KeyDownHandler handler) override;

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

} // namespace varnel::components
