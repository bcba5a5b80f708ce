#pragma once
// Test helpers that need only the platform layer: a private product root and ODBC sandbox per test.

#include <filesystem>
#include <memory>
#include <string>

namespace varnel::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points this process at a product root and an ODBC sandbox inside a temporary folder:
//   VARNEL_ROOT = <tmp>/root, ODBCSYSINI = <tmp>/odbc (odbcinst.ini, system odbc.ini),
//   HOME = <tmp>/home, ODBCINI = <tmp>/home/.odbc.ini. The folders exist, the files may not.
// The environment variables are put back as they were at the end.
class SandboxEnv {
public:
    SandboxEnv();
    ~SandboxEnv();
    SandboxEnv(const SandboxEnv&) = delete;
    SandboxEnv& operator=(const SandboxEnv&) = delete;

    const std::filesystem::path& base() const { return dir_.path(); }
    std::filesystem::path root() const { return dir_.path() / "root"; }
    std::filesystem::path odbcSysDir() const { return dir_.path() / "odbc"; }
    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path userOdbcIni() const { return home() / ".odbc.ini"; }

private:
    TempDir dir_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// The folder of the project's programs: VARNEL_BIN_DIR, else the folder of the running test program
// (tests and programs are built into one folder).
std::filesystem::path binDir();

// Runs a shell command line; its exit status (-1 when it did not exit) and its output, stderr joined.
struct CommandResult {
    int status;
    std::string output;
};
CommandResult runCommand(const std::string& commandLine);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

} // namespace varnel::test
