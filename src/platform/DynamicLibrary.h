#pragma once
// A library loaded at run time (what a Declare of a DLL function did): opened with dlopen, closed when
// the last handle goes. A library that cannot be loaded raises error 53, a function it lacks error 453,
// as the runtime raised them.

#include <filesystem>
#include <memory>
#include <string>

namespace varnel::platform {

class DynamicLibrary {
public:
    explicit DynamicLibrary(const std::filesystem::path& file);

    // The function of that name, as a pointer of type F.
    template <class F> F function(const std::string& name) const { return reinterpret_cast<F>(symbol(name)); }
    const std::filesystem::path& file() const { return file_; }

private:
    void* symbol(const std::string& name) const;

    std::filesystem::path file_;
    std::shared_ptr<void> handle_;
};

} // namespace varnel::platform
