#pragma once
// Values kept beside Qt objects for as long as each object lives, on the application's thread. Not Qt
// dynamic properties: each write of one is an event sent through the application, and each read searches
// the object's class first, so a question asked of every object Qt names in an event stays cheap here.

#include <QObject>

#include <unordered_map>

namespace varnel::platform::ui {

template <class Facts> class ObjectFacts {
public:
    // The object's facts; nullptr when it has none (or is gone).
    Facts* find(const QObject* object) {
        const auto found = facts_.find(object);
        return found == facts_.end() ? nullptr : &found->second;
    }
    // The object's facts, made empty when it has none yet; they go with the object.
    Facts& of(QObject* object) {
        const auto [entry, added] = facts_.try_emplace(object);
        if (added)
            QObject::connect(object, &QObject::destroyed, [this](QObject* gone) { facts_.erase(gone); });
        return entry->second;
    }

private:
    std::unordered_map<const QObject*, Facts> facts_;
};

} // namespace varnel::platform::ui
