#pragma once
// The base of every outside interface, as IUnknown was: objects are counted references
// (std::shared_ptr) to interface classes.

namespace varnel::platform {

struct Object {
    virtual ~Object() = default;
};

} // namespace varnel::platform
