#include "control/DialogSteps.h"

#include "components/server/ProductSchema.h"
#include "components/session/DatabaseSubscriber.h"
#include "components/session/SessionService.h"
#include "connection/CompatibilityLibrary.h"
#include "connection/ConnectionStrings.h"
#include "dialog/KillProcess.h"
#include "outside/DBSubscriber.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/interaction/MessageBox.h"
#include "platform/interaction/UserInterface.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/ProfileStrings.h"
#include "platform/system/Paths.h"
#include "platform/system/System.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"
#include "platform/vb/VbStrings.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"
#include "support/Redaction.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace varnel {

using platform::vbFalse;
using platform::vbTrue;
using support::guarded;
using support::kFormSource;
using support::Tracer;

namespace {

using namespace outside::registry;
using outside::registry::kProductDataSource;
constexpr const char* kDownloadIni = "download.ini";
// What FormConnectionString gives when it fails: never a connection string to store.
constexpr const char* kFormFailed = "False";

// The data sources over a folder of database files, in the order they are made.
struct DatabaseFileSource {
    const char* name;
    const char* file;
};
constexpr DatabaseFileSource kDatabaseFileSources[] = {
    {"Download", "Download.mdb"},
    {"History", "History.mdb"},
    {"M50007", "M50007.mdb"},
};

std::string setting(outside::IIniFile& ini, const outside::Setting& setting) {
    return ini.ini_get(setting.section, setting.key, setting.defaultValue);
}

// The cache folder, made when it is missing: one level only, and for the owner alone since the cache
// file holds a password. A folder or file of that name counts as there.
void makeCacheFolder(const std::string& folder) {
    const std::filesystem::path path = platform::toHostPath(folder);
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return;
    if (::mkdir(path.c_str(), 0700) != 0)
        throw platform::Error(errno == ENOENT ? platform::errnum::PathNotFound
                                              : platform::errnum::PathFileAccess,
                              (errno == ENOENT ? "Path not found: " : "Path/File access error: ") + folder +
                                  " (" + std::strerror(errno) + ")");
}

// One wait on the database: the windows go on painting meanwhile.
template <class Question> auto waitFor(Question question) {
    decltype(question()) answer{};
    platform::runResponsive([&] { answer = question(); });
    return answer;
}

bool isMsde(connection::odbcSettings settings) {
    auto subscriber = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
    return subscriber->IsMSDEServer(settings.strServerName, settings.strUserName, settings.strPassWord,
                                    settings.strTrustedConn) != vbFalse;
}

} // namespace

DialogSteps::DialogSteps() = default;

DialogSteps::DialogSteps(Scene scene)
    : connection_(std::move(scene.connection)), m_strDatabaseFolder(std::move(scene.m_strDatabaseFolder)),
      m_strChangeDBName(std::move(scene.m_strChangeDBName)), m_bChangeConString(scene.m_bChangeConString) {
    if (scene.storesOpen) {
        m_objReg = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
        m_objIni = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
        connection_.useObjects(m_objReg, m_objIni);
    }
}

// --- The login request ------------------------------------------------------------------------------------

void DialogSteps::Component(std::shared_ptr<outside::ILoginRequest> request) {
    mobjLoginRequest = std::move(request);
}

RequestFacts DialogSteps::requestFacts() {
    outside::ILoginRequest& request = platform::required(mobjLoginRequest);
    return {request.get_AttemptCount(), request.get_DBProvider(), request.get_OperatorName()};
}

std::string DialogSteps::downloadDatabasePath() {
    return platform::required(mobjLoginRequest).get_DownloadDatabasePath();
}

void DialogSteps::setProvider(std::int16_t value) {
    platform::required(mobjLoginRequest).put_DBProvider(value);
}

// --- Start-up ---------------------------------------------------------------------------------------------

bool DialogSteps::openStores(const Tracer& trace) {
    trace("b4 Set m_objReg = New Ambrel.CRegistry");
    m_objReg = platform::createObject<outside::IRegistry>(outside::CLSID_CRegistry);
    if (m_objReg)
        m_objIni = platform::createObject<outside::IIniFile>(outside::CLSID_clsIniFile);
    if (!m_objReg || !m_objIni)
        return false;
    connection_.useObjects(m_objReg, m_objIni);
    return true;
}

void DialogSteps::prepareCacheFolder(const Tracer& trace) {
    connection_.put_gCachePath(setting(platform::required(m_objIni), outside::settings::CachePath));
    trace("gCachePath = " + connection_.state().cache.gCachePath);
    makeCacheFolder(connection_.state().cache.gCachePath);
}

void DialogSteps::EnableHybrid() {
    const Tracer trace(kFormSource + "EnableHybrid");
    guarded("EnableHybrid", [&] {
        trace.entry();
        GetHybridOption();
        trace.exit();
    });
}

platform::Variant DialogSteps::GetHybridOption() {
    const Tracer trace(kFormSource + "GetHybridOption");
    guarded("GetHybridOption", [&] {
        trace.entry();
        if (!m_objReg)
            return;
        m_objReg->put_Key(REGPATH_SHELL);
        trace("m_objReg.Key =  " + m_objReg->get_Key());
        const std::string provider = m_objReg->GetValue(REGKEY_DBPROVIDER);
        trace("DBProvider = " + provider);
        if (const auto value = platform::numericValue(provider))
            connection_.put_gODBC(platform::toInt32(*value) > 0 ? 1 : 0);
        trace("gODBC = " + std::to_string(connection_.state().gODBC));
        trace.exit();
    });
    return {};
}

void DialogSteps::UpdateRegistry(std::int16_t nHybridOption) {
    const Tracer trace(kFormSource + "UpdateRegistry");
    guarded(
        "UpdateRegistry",
        [&] {
            trace.entry();
            const auto registry = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
            registry->put_Key(REGPATH_HYBRID);
            registry->SetValue(REGKEY_HYBRID, std::to_string(nHybridOption));
            trace.exit();
        },
        [](const platform::Error& err) {
            platform::MsgBox(err.description(), platform::MsgButtons::OK, platform::MsgIcon::Exclamation,
                             support::messageTitle());
        });
}

platform::VBBool DialogSteps::SetODBC() {
    const Tracer trace(kFormSource + "SetODBC");
    platform::VBBool result = vbFalse;
    guarded("SetODBC", [&] {
        trace.entry();
        result = platform::toVB(platform::WritePrivateProfileStringA(
            "database", "ODBC", std::to_string(connection_.state().gODBC), kDownloadIni));
        trace.exit();
    });
    return result;
}

platform::VBBool DialogSteps::SetMDBPath(const std::string& path) {
    const Tracer trace(kFormSource + "SetMDBPath");
    platform::VBBool result = vbFalse;
    guarded("SetMDBPath", [&] {
        trace.entry();
        if (!m_objIni)
            throw platform::objectVariableNotSet();
        const outside::Setting& setting = outside::settings::MdbPath;
        m_objIni->ini_put(setting.section, setting.key, m_strDatabaseFolder);
        platform::WritePrivateProfileStringA("database", "mdbpath", path, kDownloadIni);
        result = vbTrue;
        trace.exit();
    });
    return result;
}

std::string DialogSteps::databaseFileFolder() {
    std::string folder = setting(platform::required(m_objIni), outside::settings::MdbPath);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

std::optional<std::string> DialogSteps::msdeServerAtStartUp() {
    connection_.endConnectOutWithSemicolon();
    connection::odbcSettings settings;
    connection_.ParseConnectionString(connection_.state().published.connect_out, settings);
    connection_.FormConnectionString(settings);
    if (!isMsde(settings))
        return std::nullopt;
    return settings.strServerName;
}

// --- The connect and the list -----------------------------------------------------------------------------

std::int32_t DialogSteps::connect(platform::VBBool newDatabase, platform::WindowHandle window) {
    return connection_.odbc_Connect(newDatabase, window);
}

bool DialogSteps::listDatabases(DatabaseChoices& choices) {
    connection::DatabaseListing listing;
    const auto publish = [&] { choices = {listing.opened, listing.names, listing.sel}; };
    try {
        const bool listed = connection_.listDatabases(listing);
        publish();
        return listed;
    } catch (...) {
        publish();
        throw;
    }
}

void DialogSteps::pickDatabase(const std::string& name) {
    m_bChangeConString = vbTrue;
    m_strChangeDBName = name;
}

// --- Changing the data source -----------------------------------------------------------------------------

void DialogSteps::choosingDataSource(bool choosing) {
    connection_.put_bln_mChangeDataSourceButtonClicked(platform::toVB(choosing));
}

SourceLogin DialogSteps::storeChosenDataSource(const Tracer& trace) {
    connection_.endConnectOutWithSemicolon();
    connection::odbcSettings settings;
    connection_.ParseConnectionString(connection_.state().published.connect_out, settings);
    const std::string strCnReg = connection_.FormConnectionString(settings);
    if (strCnReg == kFormFailed) {
        trace("FormConnectionString failed: the stored connection strings stay as they are");
    } else {
        connection_.SetConnectionString(strCnReg);
        m_bChangeConString = vbTrue;
    }
    return {settings.strServerName, settings.strUserName, settings.strPassWord, settings.strTrustedConn};
}

std::string DialogSteps::useDatabaseFile(const std::string& fileName) {
    const auto slash = fileName.rfind('\\');
    const std::string folder = slash != std::string::npos && slash >= 1 ? fileName.substr(0, slash) : "";
    if (!folder.empty())
        m_strDatabaseFolder = folder + "\\";
    platform::required(mobjLoginRequest).put_DatabaseFolder(m_strDatabaseFolder);
    SetMDBPath(m_strDatabaseFolder);
    connection_.SetConnectionString("");
    return folder.empty() ? std::string() : m_strDatabaseFolder;
}

std::optional<int> DialogSteps::createDatabaseFileSources() {
    // The user and password the data sources over database files are created with: settings now, with
    // the values that used to be built in as defaults.
    auto& ini = platform::required(m_objIni);
    const std::string user = setting(ini, outside::settings::AccessUserName);
    const std::string password = setting(ini, outside::settings::AccessPassword);
    for (int i = 0; i < static_cast<int>(std::size(kDatabaseFileSources)); ++i) {
        const DatabaseFileSource& source = kDatabaseFileSources[i];
        if (!connection_.CreateAccessDSN(source.name, m_strDatabaseFolder + source.file, user, password))
            return i;
    }
    return std::nullopt;
}

bool DialogSteps::isMsdeServer(SourceLogin login) {
    connection::odbcSettings settings;
    settings.strServerName = std::move(login.server);
    settings.strUserName = std::move(login.user);
    settings.strPassWord = std::move(login.password);
    settings.strTrustedConn = std::move(login.trustedConnection);
    return isMsde(std::move(settings));
}

// --- OK ---------------------------------------------------------------------------------------------------

OkCheck DialogSteps::checkMsde() {
    const connection::ConnectionState& st = connection_.state();
    connection::odbcSettings settings;
    settings.strServerName = st.formed.g_ODBCServer;
    settings.strUserName = st.formed.g_ODBCUserId;
    settings.strPassWord = st.formed.g_ODBCPassword;
    settings.strTrustedConn = st.formed.g_ODBCTrustedConn;
    return waitFor([&] { return isMsde(settings); }) ? OkCheck::MsdeServer : OkCheck::Passed;
}

OkCheck DialogSteps::checkCompatibility(const Tracer& trace) {
    const connection::ConnectionState& st = connection_.state();
    // A picked database whose name the stored strings cannot carry, or that is not one of the product's,
    // is refused before anything asks it.
    if (m_bChangeConString) {
        if (const std::string problem = connection::databaseNameProblem(m_strChangeDBName);
            !problem.empty()) {
            trace(problem);
            return OkCheck::UnusableDatabaseName;
        }
        if (st.gODBC == 1) {
            try {
                if (!waitFor([&] { return isProductDatabase(m_strChangeDBName); })) {
                    trace("the picked database is owned by another role than the product's databases");
                    return OkCheck::ForeignDatabase;
                }
            } catch (const platform::OdbcError& error) {
                trace(error.description());
                return OkCheck::ServerUnreachable;
            }
        }
    }
    const platform::VBBool blnWinAuth =
        platform::toVB(platform::vb::UCase(st.stored.g_Trusted_Conn) == "YES");
    trace("Args to IsCompatibleDatabase ");
    trace(st.formed.g_ODBCServer);
    trace(m_strChangeDBName);
    trace(st.formed.g_ODBCUserId);
    trace(std::string(support::kRedacted));
    trace(std::to_string(blnWinAuth));
    const connection::CompatibilityLibrary dovrin;
    const std::int16_t compatible = waitFor([&] {
        return dovrin.IsCompatibleDatabase(st.formed.g_ODBCServer, m_strChangeDBName, st.formed.g_ODBCUserId,
                                           st.formed.g_ODBCPassword, blnWinAuth);
    });
    trace("IsCompatibleDatabase = " + std::to_string(compatible));
    switch (compatible) {
    case 1:
        return OkCheck::Passed;
    case 0:
        return OkCheck::NotAProductDatabase;
    case -1:
    case -2:
        return OkCheck::ServerUnreachable;
    default:
        return OkCheck::CannotConnect;
    }
}

OkCheck DialogSteps::checkOperators(const Tracer& trace) {
    auto objDB = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
    // On a server the workstation's login may not read the operators, only count them.
    const std::string strQuery = connection_.state().gODBC == 1
                                     ? "select operators as abc from operator_count"
                                     : "select count(*) as abc from users";
    trace(" strQuery = " + strQuery);
    trace(" b4 calling objDB.GetCountOfMDLJobsQry(strQuery)");
    // A picked database is asked as it is, before anything of the pick is stored.
    const std::int32_t operators = waitFor([&] {
        return m_bChangeConString ? countIn(m_strChangeDBName, strQuery)
                                  : objDB->GetCountOfMDLJobsQry(strQuery);
    });
    return operators <= 0 ? OkCheck::NoOperators : OkCheck::Passed;
}

std::unique_ptr<platform::OdbcConnection> DialogSteps::connectTo(const std::string& database) const {
    const connection::ConnectionState& st = connection_.state();
    std::string text =
        std::string("DSN=") + kProductDataSource + ";Database=" + platform::odbcQuoteValue(database) + ";";
    if (platform::vb::UCase(st.stored.g_Trusted_Conn) == "YES")
        text += "Trusted_Connection=Yes;";
    else
        text += "UID=" + platform::odbcQuoteValue(st.formed.g_ODBCUserId) +
                ";PWD=" + platform::odbcQuoteValue(st.formed.g_ODBCPassword) + ";";
    auto db = std::make_unique<platform::OdbcConnection>();
    components::useProductTimeouts(*db);
    db->connect(text);
    return db;
}

std::int32_t DialogSteps::countIn(const std::string& database, const std::string& query) const {
    return components::countOf(*connectTo(database), query);
}

bool DialogSteps::isProductDatabase(const std::string& picked) const {
    // Asked of the stored database, the product's own: nothing of the picked one runs before it is known.
    const auto db = connectTo(connection_.state().stored.g_regDataBase);
    if (!components::isPostgres(*db))
        return true;
    std::string owner = connection_.productDatabaseOwner();
    if (owner.empty())
        owner = components::databaseOwner(*db);
    platform::OdbcStatement query(*db);
    query.execute("SELECT CASE WHEN pg_catalog.pg_get_userbyid(d.datdba)::text = ? THEN 1 ELSE 0 END FROM "
                  "pg_catalog.pg_database d WHERE d.datname::text = ?",
                  {owner, picked});
    return query.fetch() && query.text(1).value_or("0") == "1";
}

OkCheck DialogSteps::checkPrivilege() {
    const connection::CompatibilityLibrary dovrin;
    const std::int16_t privileged = waitFor([&] {
        return dovrin.IsPrivilegedClient(connection_.state().formed.m_strSQLConnectionString,
                                         m_strChangeDBName);
    });
    return privileged == 0 ? OkCheck::NotPrivileged : OkCheck::Passed;
}

void DialogSteps::takeOperatorName(const std::string& name, const Tracer& trace) {
    outside::ILoginRequest& request = platform::required(mobjLoginRequest);
    request.put_OperatorName(name);
    trace(" mobjLoginRequest.OperatorName = " + request.get_OperatorName());
}

void DialogSteps::accept(const std::string& password, const Tracer& trace) {
    if (m_bChangeConString)
        trace("Before calling  ChangeDBName  ");
    connection_.ChangeDBName(m_strChangeDBName);
    if (m_bChangeConString)
        trace(" After calling ChangeDBName  ");
    const std::int16_t nHybridOption = 1;
    trace("  b4 Call UpdateRegistry(nHybridOption) ");
    UpdateRegistry(nHybridOption);
    outside::ILoginRequest& request = platform::required(mobjLoginRequest);
    request.put_Password(password);
    const std::string appPath = platform::componentFolder();
    request.put_ApplicationPath(appPath);
    trace("  App.Path =  " + appPath);
}

// --- Closing ----------------------------------------------------------------------------------------------

void DialogSteps::releaseDatabaseProcess(const Tracer& trace) {
    const auto ini = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
    const std::string strReleaseOption = setting(*ini, outside::settings::ReleaseDbOption);
    trace("strReleaseOption =" + strReleaseOption);
    if (strReleaseOption == "1")
        dialog::KillProcess("Trellin.exe");
}

void DialogSteps::unloaded() {
    mobjLoginRequest.reset();
    m_objReg.reset();
    connection_.useObjects(nullptr, m_objIni);
}

} // namespace varnel
