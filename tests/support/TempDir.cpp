/*
 * Provides the platform-level test helpers. A `TempDir` is a unique folder that is removed
 * recursively on destruction. A `SandboxEnv` owns a `TempDir` and creates the root, ODBC and home
 * folders inside it. It points `VARNEL_ROOT`, `ODBCSYSINI`, `ODBCINI` and `HOME` there after
 * saving their old values, and it restores each variable, or unsets one that was absent, when
 * destroyed. Free functions find the programs' folder, run a shell command while capturing its
 * output and exit status, and read or write whole files in binary mode.
 */
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace varnel::test {

TempDir::TempDir() {
    // `mkdtemp` replaces the trailing `XXXXXX` in place, which is why the pattern lives in a
    // writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The `error_code` form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

namespace {
constexpr const char* kVariables[] = {"VARNEL_ROOT", "ODBCSYSINI", "ODBCINI", "HOME"};
}

struct SandboxEnv::Saved {
    std::string values[4];
    bool present[4] = {};
};

SandboxEnv::SandboxEnv() : saved_(std::make_unique<Saved>()) {
    for (int i = 0; i < 4; ++i) {
        if (const char* v = std::getenv(kVariables[i])) {
            saved_->values[i] = v;
            saved_->present[i] = true;
        }
    }
    // The folders must exist before the variables name them. The ODBC ini files themselves are not
    // created.
    std::filesystem::create_directories(root());
    std::filesystem::create_directories(odbcSysDir());
    std::filesystem::create_directories(home());
    setenv("VARNEL_ROOT", root().c_str(), 1);
    setenv("ODBCSYSINI", odbcSysDir().c_str(), 1);
    setenv("ODBCINI", userOdbcIni().c_str(), 1);
    setenv("HOME", home().c_str(), 1);
}

SandboxEnv::~SandboxEnv() {
    for (int i = 0; i < 4; ++i) {
        if (saved_->present[i])
            setenv(kVariables[i], saved_->values[i].c_str(), 1);
        else
            unsetenv(kVariables[i]);
    }
}

std::filesystem::path binDir() {
    if (const char* dir = std::getenv("VARNEL_BIN_DIR"))
        return dir;
    // Without the variable, the programs' folder is found through Linux's `/proc/self/exe` link.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result{-1, {}};
    // Appending `2>&1` makes the shell send stderr into the same pipe, so the output interleaves
    // both streams.
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[512];
    // Lines longer than the buffer arrive in pieces and are joined again by the appends.
    while (fgets(buffer, sizeof buffer, pipe))
        result.output += buffer;
    const int status = pclose(pipe);
    // A command ended by a signal has no exit code and reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened yields an empty string.
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // Missing parent folders were created above, and an existing file is overwritten.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace varnel::test
