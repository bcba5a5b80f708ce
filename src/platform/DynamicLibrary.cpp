/*
 * Loads a shared library with dlopen, binding every symbol at load time and keeping them local,
 * and finds functions in it by name with dlsym. A library that fails to load, or a name it lacks,
 * throws Error.
 */
#include "platform/DynamicLibrary.h"

#include "platform/Error.h"

#include <dlfcn.h>

namespace varnel::platform {

namespace {
constexpr std::int32_t kEntryPointNotFound = 453;
} // namespace

DynamicLibrary::DynamicLibrary(const std::filesystem::path& file) : file_(file) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        throw Error(errnum::FileNotFound,
                    "File not found: " + file.string() + (reason ? std::string(" (") + reason + ")" : ""));
    }
    // The deleter runs dlclose when the last copy of this object goes, so copies share one open
    // handle.
    handle_ = std::shared_ptr<void>(handle, [](void* h) { ::dlclose(h); });
}

void* DynamicLibrary::symbol(const std::string& name) const {
    ::dlerror();
    void* address = ::dlsym(handle_.get(), name.c_str());
    if (!address)
        throw Error(kEntryPointNotFound, "Can't find DLL entry point " + name + " in " + file_.string());
    return address;
}

} // namespace varnel::platform
