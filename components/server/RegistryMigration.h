#pragma once
// Moving a workstation between Windows and this product: the product's registry keys as a .reg file.
//
// Import takes the keys under Software\Ostrane\ (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, also below
// WOW6432Node, where a 32-bit program's keys lie on 64-bit Windows) into the registry store, and the data
// sources under SOFTWARE\ODBC\ODBC.INI\ into odbc.ini (HKEY_LOCAL_MACHINE: system, HKEY_CURRENT_USER:
// user) with the driver names this product registers. Stored Windows paths are kept as they are: the
// drive map resolves them. Which values were dwords is remembered in registry-kinds.ini in the product
// root, so that export writes them back as dwords.

#include "platform/stores/RegFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnel::components {

struct MigrationReport {
    std::vector<std::string> taken;   // "key\name = what was stored"
    std::vector<std::string> skipped; // "key\name: why"
};

// Reads the file whole first: a file that is no registry file changes nothing (Error, with the line).
MigrationReport importRegistryFile(const std::filesystem::path& file);

// Writes the registry store's keys (as HKEY_LOCAL_MACHINE keys) and the product's data sources to file,
// owner-only (the connection strings may hold passwords). The report names what was left out.
MigrationReport exportRegistryFile(const std::filesystem::path& file, platform::RegFormat format);

} // namespace varnel::components
