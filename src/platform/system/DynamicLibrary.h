#pragma once
// A library loaded at run time (what a Declare of a DLL function did): opened with dlopen, closed when
// the last handle goes. A library that cannot be loaded raises error 53, a function it lacks error 453,
// as the runtime raised them.

#include <filesystem>
#include <memory>
#include <string>

namespace varnel::platform {

// Why another user could change what the file is (it, or a folder on its way from /, is not owned by
// root or this user, or may be written by others: a folder shared like /tmp, whose sticky bit keeps
// others from replacing what is ours, is fine); empty when nobody else can. A library that others may
// change is code of theirs.
std::string changeableByOthers(const std::filesystem::path& file);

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
