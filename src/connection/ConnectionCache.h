#pragma once
// The connection cache file "odbc.con": the last connection string that worked, compressed, so that the
// next sign-on connects without asking. The string holds a password: the file is owner-only (0600), and
// so is its folder when it lies in the product root.

#include "support/Notice.h"

#include <filesystem>
#include <optional>
#include <string>

namespace varnel::connection {

// Replaces the file with the compressed connect_out, of which only the pairs of the product's keywords are
// kept (withProductKeywordsOnly). The old file stays when anything fails: a string that cannot be stored
// answers with the error of "Write_connect_out_to_file_err"; a file that cannot be written (missing
// folder, full disk) is left alone without a word.
[[nodiscard]] std::optional<support::Notice> write_connect_out_to_file(std::string file_name,
                                                                       std::string connect_out);

// The connection string in the file (the reading steps of the connect; traced under "odbc_Connect").
// Raises error 9 when the file cannot be read, holds fewer than 3 bytes or a negative length; gives the
// fixed text "APP=Zirovaz Ozarozurod;LANGUAGE=us_english" when it does not decompress.
std::string readConnectionCacheFile(const std::filesystem::path& file);
// The same for a file named in stored form.
std::string readConnectionCache(const std::string& file_name);

// The host path of the cache file named in stored form. The last answer is kept while the file it names
// exists, which spares the connect the walk through the path's folders on every sign-on.
class CacheFilePath {
public:
    std::filesystem::path operator()(const std::string& file_name);

private:
    std::string storedName_;
    std::filesystem::path hostPath_;
};

} // namespace varnel::connection
