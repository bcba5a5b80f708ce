#pragma once
// Every setting of the product INI (varnel.ini in the product root, behind the INI object and the INI
// reader), declared once: section, key, default and meaning. Readers take the default from here, and a
// new environment is written from this table.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace varnel::outside {

struct Setting {
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* meaning;
};

namespace settings {
inline constexpr Setting CachePath{"database", "CachePath", "c:\\varnel\\cache",
                                   "folder of the connection cache file odbc.con"};
inline constexpr Setting MdbPath{"database", "mdbpath", "c:\\varnel\\database",
                                 "folder of the local database files (Download.mdb and its sisters)"};
inline constexpr Setting ReleaseDbOption{"Download32", "ReleaseDB_Option", "0",
                                         "1: leaving the dialog without signing on ends Trellin.exe"};
inline constexpr Setting InstalledPath{"InstallationInfo", "InstalledPath", "c:\\varnel",
                                       "the product's installed folder"};
inline constexpr Setting HelpFilePath{"helpfileinfo", "helpfilepath", "c:\\varnel\\Help",
                                      "folder of the help file"};
inline constexpr Setting HelpFile{"helpfileinfo", "helpfile", "Varnel.chm", "the help file"};
inline constexpr Setting HelpIds{"helpfileinfo", "helpIds", "c:\\varnel\\Help\\HelpIds.txt",
                                 "help context ids of the forms' controls"};
inline constexpr Setting AccessUserName{"AccessDataSources", "UserName", "dl_application",
                                        "user of the data sources over local database files"};
inline constexpr Setting AccessPassword{"AccessDataSources", "Password", "qx_kvm480257",
                                        "password of the data sources over local database files"};
inline constexpr Setting LoginTimeout{"database", "LoginTimeoutSeconds", "5",
                                      "seconds a connect to a database server may wait for an answer"};
inline constexpr Setting QueryTimeout{"database", "QueryTimeoutSeconds", "10",
                                      "seconds a statement of the product may run on a database server"};
inline constexpr Setting CompatibilityFolder{"Compatibility", "Folder", "",
                                             "folder of the compatibility library (empty: DLL beside the "
                                             "folder of the product's libraries)"};
inline constexpr Setting TraceLevel{"Trace", "Level", "7", "highest trace level written to the log"};
inline constexpr Setting TraceFile{"Trace", "File", "log/login.log",
                                   "trace file, relative to the product root"};
inline constexpr Setting TraceMaxFileSize{"Trace", "MaxFileSize", "1048576",
                                          "bytes the trace file may grow to before it is started anew"};
inline constexpr Setting TraceMaxFiles{
    "Trace", "MaxFiles", "5", "earlier trace files kept beside it (File.1 the newest, up to File.N)"};
inline constexpr Setting LanguageId{"Language", "LanguageId", "9", "language of the texts (9: English)"};
inline constexpr Setting SessionDataSource{"Session", "DataSource", "Download",
                                           "data source the session service opens for a stored string that "
                                           "names a server rather than a data source"};
inline constexpr Setting DatabaseOwner{
    "database", "Owner", "",
    "on a PostgreSQL server: the role that owns the product's databases; the "
    "list offers and OK takes only the databases it owns (written by "
    "login-admin init; empty: the owner of the stored database)"};
inline constexpr Setting RegImportMaxBytes{"Import", "MaxRegFileBytes", "67108864",
                                           "bytes of the largest .reg file login-admin import-reg reads"};
} // namespace settings

// Every setting, in the order a new environment writes them.
inline constexpr const Setting* kAllSettings[] = {
    &settings::CachePath,         &settings::MdbPath,        &settings::ReleaseDbOption,
    &settings::InstalledPath,     &settings::HelpFilePath,   &settings::HelpFile,
    &settings::HelpIds,           &settings::AccessUserName, &settings::AccessPassword,
    &settings::TraceLevel,        &settings::TraceFile,      &settings::TraceMaxFileSize,
    &settings::TraceMaxFiles,     &settings::LanguageId,     &settings::SessionDataSource,
    &settings::RegImportMaxBytes, &settings::DatabaseOwner,
};

// The product INI: varnel.ini in the product root.
std::filesystem::path productIniPath();

// A setting's value from the product INI, or its default.
std::string readSetting(const Setting& setting);

// A setting that holds a whole number; its default when the value is not one from least to most.
std::uint64_t readWholeNumber(const Setting& setting, std::uint64_t least, std::uint64_t most);

// A setting that holds a count of seconds; its default when the value is not a whole number from 1 to
// 3600.
std::uint32_t readSeconds(const Setting& setting);

// What a data source over local database files tells the SQLite driver, as odbc.ini pairs: NoCreat,
// because a missing database file is a fault to report, not an empty database to sign on to; Timeout,
// its busy wait in milliseconds, from the query timeout.
std::vector<std::pair<std::string, std::string>> localDatabaseDriverSettings();

} // namespace varnel::outside
