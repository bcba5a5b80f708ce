#pragma once
// The product root and the drive map that turns stored Windows paths into host paths and back.
//
// Layout of the product root:
//   registry.ini      the product's registry keys (owner-only)
//   varnel.ini        the product INI (behind the INI object)
//   log/              trace files
//   lang/             language texts
//   drive_c/          drive c:, with c:\windows holding download.ini and download32.ini
// Other drive letters map to drive_<letter>/ beside it; z: is the host's root folder.

#include <filesystem>
#include <string>

namespace varnel::platform {

// VARNEL_ROOT, else $XDG_DATA_HOME/varnel, else ~/.local/share/varnel.
std::filesystem::path productRoot();

// c:\windows as a host folder.
std::filesystem::path windowsFolder();

// A stored path ("c:\varnel\cache", "z:\tmp\x", "relative\name") as a host path. Existing folders and
// files are matched without regard to case; what does not exist keeps the letter case given.
// A relative Windows path is taken relative to the current folder.
std::filesystem::path toHostPath(const std::string& windowsPath);

// A host path in stored form: under a drive folder of the product root it becomes "c:\...",
// anything else "z:\...".
std::string toWindowsPath(const std::filesystem::path& hostPath);

// The file a profile-string call means: a bare file name lives in the Windows folder.
std::filesystem::path profileFilePath(const std::string& fileName);

} // namespace varnel::platform
