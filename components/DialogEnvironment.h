#pragma once
// What the login dialog needs in a product environment: the help folder with its help ids file and
// one HTML topic a help id, and the message texts.

#include <filesystem>

namespace varnel::components {

// Writes them into the product root dir (drive c: below it must exist).
void writeDialogEnvironment(const std::filesystem::path& dir);

} // namespace varnel::components
