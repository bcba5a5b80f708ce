#include "login-host/DisplayCheck.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace varnel::host {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The compositor's socket as libwayland finds it: WAYLAND_DISPLAY (by default wayland-0) in
// XDG_RUNTIME_DIR, or a path of its own.
bool waylandDisplayOpens() {
    // A socket handed down by the compositor cannot be tried without using it up.
    if (!environment("WAYLAND_SOCKET").empty())
        return false;
    std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (name.front() != '/' && runtime.empty())
        return false;
    const std::string path = name.front() == '/' ? name : runtime + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool opens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return opens;
}

// The platforms Qt may choose: those QT_QPA_PLATFORM lists (the names before their options), or, when it
// is not set, X and, in a Wayland session or beside a compositor, Wayland too. Empty when one of them is
// no display server.
std::vector<std::string> candidatePlatforms() {
    std::vector<std::string> platforms;
    const std::string chosen = environment("QT_QPA_PLATFORM");
    if (chosen.empty()) {
        platforms.emplace_back("xcb");
        if (!environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland")
            platforms.emplace_back("wayland");
        return platforms;
    }
    std::size_t start = 0;
    while (start <= chosen.size()) {
        const std::size_t end = std::min(chosen.find(';', start), chosen.size());
        std::string name = chosen.substr(start, end - start);
        name = name.substr(0, name.find(':'));
        if (name != "xcb" && name.rfind("wayland", 0) != 0)
            return {};
        platforms.push_back(name);
        start = end + 1;
    }
    return platforms;
}

} // namespace

void DisplayCheck::Disconnect::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

bool DisplayCheck::xDisplayOpens() {
    const std::string display = environment("DISPLAY");
    if (display.empty())
        return false;
    x_.reset(xcb_connect(display.c_str(), nullptr));
    return xcb_connection_has_error(x_.get()) == 0;
}

bool DisplayCheck::everyDisplayOpens() {
    const std::vector<std::string> platforms = candidatePlatforms();
    return !platforms.empty() &&
           std::all_of(platforms.begin(), platforms.end(), [this](const std::string& name) {
               return name == "xcb" ? xDisplayOpens() : waylandDisplayOpens();
           });
}

} // namespace varnel::host
