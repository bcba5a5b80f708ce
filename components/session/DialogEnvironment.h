#pragma once
// What the login dialog needs in a product environment: the help folder with its help ids file and
// one HTML topic a help id (in English, and in each language of the product root's lang/ folder that
// has help.ini, in a folder named by the language's id), and the message texts.

#include <filesystem>

namespace varnel::components {

// Writes them into the product root dir (drive c: below it must exist).
void writeDialogEnvironment(const std::filesystem::path& dir);

} // namespace varnel::components
