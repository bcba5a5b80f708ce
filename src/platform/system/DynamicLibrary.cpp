/*
 * Loads libraries with dlopen, resolving every symbol at load and keeping them out of the global
 * namespace, and turns load and lookup failures into Error. changeableByOthers walks a file's
 * resolved path up to / checking owners and modes.
 */
#include "platform/system/DynamicLibrary.h"

#include "platform/vb/Error.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::platform {

namespace {
constexpr std::int32_t kEntryPointNotFound = 453;
} // namespace

std::string changeableByOthers(const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(file, ec);
    if (ec)
        return {};
    for (std::filesystem::path part = real;; part = part.parent_path()) {
        struct stat info {};
        if (::stat(part.c_str(), &info) != 0)
            return part.string() + " cannot be examined";
        // The sticky-bit allowance applies to folders only, never to the file itself.
        const bool shared = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) && part != real;
        if ((info.st_uid != 0 && info.st_uid != ::geteuid()) || ((info.st_mode & 022) != 0 && !shared))
            return part.string() + " may be changed by another user";
        // / is its own parent, which ends the walk.
        if (part == part.parent_path())
            return {};
    }
}

DynamicLibrary::DynamicLibrary(const std::filesystem::path& file) : file_(file) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        throw Error(errnum::FileNotFound,
                    "File not found: " + file.string() + (reason ? std::string(" (") + reason + ")" : ""));
    }
    // Copies of the object share this handle; dlclose runs when the last copy goes.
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
