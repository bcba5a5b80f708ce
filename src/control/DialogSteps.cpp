/*
 * Carries out the sign-on dialog's steps apart from its widgets: start-up, the connect that lists
 * the databases, changing the data source, the checks behind OK, and the cleanup on unload.
 * DialogSteps holds the registry and INI objects and lends them to the connection object. It also
 * keeps the database-file folder and the operator's pending pick (m_strChangeDBName with
 * m_bChangeConString), and it reaches the form only through the DialogView it is given.
 * dataSourceKind() chooses the path: 1 goes through an ODBC connect and database list, 0 through a
 * chosen database file and the data sources made over its folder. Every call that waits on the
 * database runs through waitFor so the windows keep painting. OK returns its notices in an
 * OkOutcome instead of showing them.
 */
#include "control/DialogSteps.h"

#include "control/SignOnAttempts.h"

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

#include <sql.h>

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
// The INI file that SetODBC and SetMDBPath write the data source kind and the database-file path
// to, under its [database] section.
constexpr const char* kDownloadIni = "download.ini";
// The name that every guarded step of changeDataSource reports its errors under.
constexpr const char* kDataSourceHandler = "cmdDatabase_click";

// The data sources over a folder of database files, in the order they are made.
struct DatabaseFileSource {
    const char* name;
    const char* file;
};
// createDatabaseFileSources makes these in order and returns the index of the first one that
// fails. For example, 1 means Download was made and History was not.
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
    // This overload of exists takes an error code and does not throw. A check that fails counts as
    // missing, and mkdir then reports the real cause.
    const std::filesystem::path path = platform::toHostPath(folder);
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return;
    // mkdir makes a single level with mode 0700. A missing parent gives ENOENT, which maps to
    // PathNotFound; any other failure maps to PathFileAccess. The system's error text is added in
    // both cases.
    if (::mkdir(path.c_str(), 0700) != 0)
        throw platform::Error(errno == ENOENT ? platform::errnum::PathNotFound
                                              : platform::errnum::PathFileAccess,
                              (errno == ENOENT ? "Path not found: " : "Path/File access error: ") + folder +
                                  " (" + std::strerror(errno) + ")");
}

// One wait on the database: the windows go on painting meanwhile.
template <class Question> auto waitFor(Question question) {
    // The answer is value-initialised, so it holds false, 0 or an empty value until the question's
    // answer is assigned inside runResponsive.
    decltype(question()) answer{};
    platform::runResponsive([&] { answer = question(); });
    return answer;
}

bool isMsde(connection::odbcSettings settings) {
    // A new subscriber object is made for each check, and any answer other than vbFalse counts as
    // MSDE.
    auto subscriber = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
    return subscriber->IsMSDEServer(settings.strServerName, settings.strUserName, settings.strPassWord,
                                    settings.strTrustedConn) != vbFalse;
}

} // namespace

DialogSteps::DialogSteps() = default;

// The scene's state is moved in. Registry and INI objects are made and lent to the connection only
// when storesOpen is set; otherwise they stay null until openStores runs.
DialogSteps::DialogSteps(Scene scene)
    : connection_(std::move(scene.connection)), m_strDatabaseFolder(std::move(scene.m_strDatabaseFolder)),
      m_strChangeDBName(std::move(scene.m_strChangeDBName)), m_bChangeConString(scene.m_bChangeConString) {
    if (scene.storesOpen) {
        m_objReg = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
        m_objIni = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
        connection_.useObjects(m_objReg, m_objIni);
    }
}

// When no login request has been attached, this throws "Object variable not set" rather than
// dereferencing null.
outside::ILoginRequest& DialogSteps::request() const {
    if (!mobjLoginRequest)
        throw platform::objectVariableNotSet();
    return *mobjLoginRequest;
}

// --- Start-up ---------------------------------------------------------------------------------------------

std::string DialogSteps::copyrightNotice(const std::string& defaultText) {
    const Tracer trace("getCopyRightFromDownload32INI");
    std::string result = defaultText;
    guarded("getCopyRightFromDownload32INI", [&] {
        // The buffer holds 255 characters. The returned length cuts off the unused NULs, and a
        // zero length falls back to the default text.
        std::string buffer(255, '\0');
        const std::uint32_t length = platform::GetPrivateProfileStringA("AboutBox", "CopyRight", defaultText,
                                                                        buffer, 255, "download32.ini");
        trace("buffer = " + buffer.substr(0, buffer.find('\0')));
        result = length > 0 ? buffer.substr(0, length) : defaultText;
        trace("getCopyRightFromDownload32INI = " + result);
    });
    return result;
}

// Returns nullopt only when the registry or INI object cannot be made. If the cache folder cannot
// be made, prepareCacheFolder throws out of startUp.
std::optional<StartUpFacts> DialogSteps::startUp(const Tracer& trace) {
    if (!openStores(trace))
        return std::nullopt;
    prepareCacheFolder(trace);
    outside::ILoginRequest& req = request();
    StartUpFacts facts;
    facts.attemptCount = req.get_AttemptCount();
    facts.provider = req.get_DBProvider();
    facts.operatorName = req.get_OperatorName();
    // The kind is read before and after EnableHybrid, which reloads gODBC from the registry's
    // provider. Comparing the two shows the caller whether it changed.
    facts.previousKind = dataSourceKind();
    EnableHybrid();
    facts.kind = dataSourceKind();
    trace.lazily([&] { return "DownloadDatabasePath = " + req.get_DownloadDatabasePath(); });
    return facts;
}

void DialogSteps::connectAtStartUp(DialogView& view, bool changeDatabase, const Tracer& trace) {
    // With ChangeDatabase, the kind is written to download.ini first and then the choice opens,
    // without any start-up connect.
    if (changeDatabase) {
        // The operator chooses the data source at once; nothing is connected before the choice.
        SetODBC();
        changeDataSource(view, changeDatabase);
        return;
    }
    // When the source is not a server, the database file's path is shown and nothing is connected.
    if (dataSourceKind() != 1) {
        view.showDatabaseFile(databaseFileFolder() + "Download.mdb");
        return;
    }
    InitConnectionString();
    // This starts at 0 and is overwritten by connectAndList with the connect's status.
    std::int32_t lConnectStatus = 0;
    trace("lConnectStatus = " + std::to_string(lConnectStatus));
    connectAndList(view, lConnectStatus, false);
    // After a failed connect the view is unloaded, but the MSDE check below still runs. It shows
    // nothing once the view is no longer loaded.
    if (connection_.state().published.gODBC_ConnectFailed != 0)
        view.unload();
    // The connection settings formed from the start-up connect, and its server when that is MSDE.
    connection::odbcSettings settings;
    connection_.formPublishedConnection(settings);
    // A dialog that is already going shows nothing more.
    if (isMsde(settings) && view.loaded()) {
        view.show(support::Notice::of(support::NoticeKind::MsdeServer, settings.strServerName));
        view.unload();
    }
}

bool DialogSteps::activated(bool listEmpty) {
    // Each activation gives the operator a fresh count of OKs with an empty password.
    retrycount_ = 1;
    // SQL Server without a database to offer: the operator chooses the data source.
    return dataSourceKind() == 1 && listEmpty;
}

bool DialogSteps::openStores(const Tracer& trace) {
    trace("b4 Set m_objReg = New Ambrel.CRegistry");
    // createObject may return null. The INI object is tried only when the registry object exists,
    // and if either one is missing startUp gives up.
    m_objReg = platform::createObject<outside::IRegistry>(outside::CLSID_CRegistry);
    if (m_objReg)
        m_objIni = platform::createObject<outside::IIniFile>(outside::CLSID_clsIniFile);
    if (!m_objReg || !m_objIni)
        return false;
    connection_.useObjects(m_objReg, m_objIni);
    return true;
}

void DialogSteps::prepareCacheFolder(const Tracer& trace) {
    // required throws when there is no INI object. The cache path comes from the CachePath setting
    // and is stored on the connection before the folder is made.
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
        // Without a registry object, gODBC keeps its current value.
        if (!m_objReg)
            return;
        trace("m_objReg.Key =  " + std::string(REGPATH_SHELL));
        const std::string provider = connection_.registryValue(REGPATH_SHELL, REGKEY_DBPROVIDER);
        trace("DBProvider = " + provider);
        // A numeric provider above 0 sets gODBC to 1, so "2" gives 1; a value of 0 or less sets it
        // to 0. An empty or non-numeric provider leaves gODBC unchanged.
        if (const auto value = platform::numericValue(provider))
            connection_.put_gODBC(platform::toInt32(*value) > 0 ? 1 : 0);
        trace("gODBC = " + std::to_string(connection_.state().gODBC));
        trace.exit();
    });
    return {};
}

std::optional<support::Notice> DialogSteps::UpdateRegistry(std::int16_t nHybridOption) {
    const Tracer trace(kFormSource + "UpdateRegistry");
    std::optional<support::Notice> notice;
    guarded(
        "UpdateRegistry",
        [&] {
            trace.entry();
            // This uses its own registry object rather than m_objReg. A failure becomes a
            // SettingNotWritten notice for the caller instead of an error.
            const auto registry = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
            registry->put_Key(REGPATH_HYBRID);
            registry->SetValue(REGKEY_HYBRID, std::to_string(nHybridOption));
            trace.exit();
        },
        [&](const platform::Error& err) {
            notice = support::Notice::of(support::NoticeKind::SettingNotWritten, err.description());
        });
    return notice;
}

platform::VBBool DialogSteps::SetODBC() {
    const Tracer trace(kFormSource + "SetODBC");
    platform::VBBool result = vbFalse;
    guarded("SetODBC", [&] {
        trace.entry();
        // Writes gODBC as text to the ODBC key of [database] in download.ini. The result reports
        // whether the profile write succeeded.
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
        // The product INI receives m_strDatabaseFolder and download.ini receives path.
        // useDatabaseFile passes the same folder for both.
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

// --- The connect and the list -----------------------------------------------------------------------------

connection::ConnectResult DialogSteps::connect(platform::VBBool newDatabase, platform::WindowHandle window) {
    return connection_.odbc_Connect(newDatabase, window);
}

bool DialogSteps::connectAndList(DialogView& view, std::int32_t& connectCode, bool newDatabase) {
    const Tracer trace(kFormSource + "SetOdbcCon");
    trace.entry();
    const connection::ConnectResult connected = [&] {
        // The form takes no input while the connect waits on the server.
        view.waiting(true);
        // The Done guard clears the waiting state on every exit from the lambda, including a
        // connect that throws.
        struct Done {
            DialogView& view;
            ~Done() { view.waiting(false); }
        } done{view};
        return connect(platform::toVB(newDatabase), view.promptParent());
    }();
    // The connect's notices are shown even when the connect failed.
    for (const support::Notice& notice : connected.notices)
        view.show(notice);
    connectCode = connected.code;
    trace("lConnectionStatus = " + std::to_string(connectCode));
    // On a failed connect, connectCode keeps its status, for example SQL_NO_DATA when the operator
    // cancelled the choice of data source. The listing is not attempted.
    if (!connected.connected())
        return false;

    bool result = false;
    guarded(
        "SetOdbcCon",
        [&] {
            connection::DatabaseListing listing;
            // If an error occurs after the listing was opened, the names fetched so far are still
            // shown before the error goes on to the handler below.
            try {
                if (!connection_.listDatabases(listing)) {
                    // The connection is not left open for the next connect to trip over.
                    connection_.odbc_disconnect();
                    return;
                }
            } catch (...) {
                if (listing.opened)
                    view.fillDatabases(listing.names);
                throw;
            }
            view.fillDatabases(listing.names);
            // The selection counts as the operator's click; what is shown then is no pick to apply.
            if (listing.sel >= 0) {
                // A selection that the view rejects is raised as an invalid property value. The
                // handler below turns that into NotAValidDataSource.
                if (!view.selectDatabase(listing.sel))
                    throw platform::Error(platform::errnum::InvalidPropertyValue, "Invalid property value");
                // The shown selection becomes the pick, and m_bChangeConString is cleared, so OK
                // treats it as the stored database and not as a change.
                m_strChangeDBName = connection_.state().published.gODBC_Database;
                trace("m_strChangeDBName = " + m_strChangeDBName);
            }
            m_bChangeConString = vbFalse;
            // The listing's connection is closed on success here, and by the handler on error.
            connection_.odbc_disconnect();
            if (const std::string& gDSN = connection_.state().published.gDSN; !gDSN.empty())
                view.showDataSourceName(gDSN);
            result = true;
        },
        [&](const platform::Error&) {
            // Any error while listing ends in the same notice, and the connection is closed so it
            // is not left open.
            view.show(support::Notice::of(support::NoticeKind::NotAValidDataSource));
            connection_.odbc_disconnect();
        });
    trace.exit();
    return result;
}

void DialogSteps::pickDatabase(const std::string& name) {
    m_bChangeConString = vbTrue;
    m_strChangeDBName = name;
}

void DialogSteps::setProvider(std::int16_t value, const Tracer& trace) {
    trace("b4 mobjLoginRequest.DBProvider = " + std::to_string(value));
    request().put_DBProvider(value);
    trace("after mobjLoginRequest.DBProvider = " + std::to_string(value));
}

// --- Changing the data source -----------------------------------------------------------------------------

void DialogSteps::changeDataSource(DialogView& view, bool changeDatabase) {
    const Tracer trace(kFormSource + "cmdDatabase_Click");
    connection::odbcSettings chosen;
    // Where the run goes on after the choice: the focus, then the MSDE check; the MSDE check; or nowhere.
    enum class Next { Focus, MsdeCheck, Nothing } next = Next::Focus;
    // OK on the question chooses again, Cancel gives the sign-on up.
    const auto askAgain = [&](support::NoticeKind question, bool endSignOn) {
        // This is a recursive retry: OK on the question runs the whole change again. Cancel passes
        // endSignOn on to giveUp.
        if (view.show(support::Notice::of(question)))
            changeDataSource(view, changeDatabase);
        else
            view.giveUp(endSignOn);
    };

    guarded(
        kDataSourceHandler,
        [&] {
            trace.twice("Function Entry");
            view.show(support::Notice::of(support::NoticeKind::SuggestSwitchingTool));
            connection_.put_bln_mChangeDataSourceButtonClicked(vbTrue);
            trace("gODBC =  " + std::to_string(dataSourceKind()));

            // Any nonzero kind goes through the ODBC listing. Only kind 0 chooses a database file.
            if (dataSourceKind() != 0) {
                view.showDatabaseList();
                std::int32_t lConnectionStatus = 0;
                // Only a listing that succeeded stores the chosen data source's connection strings
                // and returns its settings for the MSDE check.
                if (connectAndList(view, lConnectionStatus, true)) {
                    chosen = storeChosenDataSource(trace);
                } else {
                    trace("SetOdbcCon(lConnectionStatus, True) = False");
                    // ODBC's "no data": the operator cancelled the choice of a data source.
                    if (changeDatabase)
                        askAgain(lConnectionStatus == SQL_NO_DATA
                                     ? support::NoticeKind::NoDataSourceChosen
                                     : support::NoticeKind::DataSourceNotConnected,
                                 false);
                }
                // The return ends only this guarded block. next stays Focus, so the focus step and
                // the MSDE check on chosen still follow below.
                connection_.put_bln_mChangeDataSourceButtonClicked(vbFalse);
                return;
            }

            const DialogView::ChosenFile file = view.chooseDatabaseFile(m_strDatabaseFolder);
            // The file is accepted when its title is DOWNLOAD.MDB in any case, or when it contains
            // localised string 16. Any other file skips the focus step and goes to the MSDE check.
            if (platform::vb::UCase(file.fileTitle) != "DOWNLOAD.MDB" &&
                platform::vb::InStr(1, file.fileTitle, support::GetI8NString("16", "DOWNLOAD.MDB")) == 0) {
                view.show(support::Notice::of(support::NoticeKind::NotTheDownloadDatabase));
                next = Next::MsdeCheck;
                return;
            }
            // useDatabaseFile stores the folder and clears the stored connection string. A name
            // with no folder part shows nothing.
            if (const std::string folder = useDatabaseFile(file.fileName); !folder.empty())
                view.showDatabaseFile(folder + "Download.mdb");
            // failed is the index in kDatabaseFileSources of the first data source that could not
            // be made, and it is shown as a number.
            if (const std::optional<int> failed = createDatabaseFileSources()) {
                view.show(
                    support::Notice::of(support::NoticeKind::DataSourceNotCreated, std::to_string(*failed)));
                next = Next::MsdeCheck;
            }
        },
        [&](const platform::Error& err) {
            // Any error other than Cancel in the file dialog is shown, and the MSDE check still
            // runs. Cancel ends the handler, and the operator is asked again only when the change
            // came from ChangeDatabase.
            if (err.number() != platform::errnum::CommonDialogCancel) {
                view.show(support::Notice::error(err, support::messageTitle()));
                next = Next::MsdeCheck;
                return;
            }
            next = Next::Nothing;
            if (changeDatabase)
                askAgain(support::NoticeKind::NoDatabaseFileChosen, true);
        });
    if (next == Next::Nothing)
        return;

    // From the focus on, an error only skips to the next step.
    if (next == Next::Focus)
        guarded(kDataSourceHandler, [&] { view.focusOperatorName(); });
    // Each remaining step is guarded on its own, so an error in the focus step still lets the MSDE
    // check run.
    guarded(kDataSourceHandler, [&] {
        if (isMsde(chosen)) {
            view.show(support::Notice::of(support::NoticeKind::MsdeServer, chosen.strServerName));
            view.unload();
        }
    });
    guarded(kDataSourceHandler, [&] { trace.twice("Function EXIT"); });
}

connection::odbcSettings DialogSteps::storeChosenDataSource(const Tracer& trace) {
    connection::odbcSettings settings;
    // A registry string is stored and marked as a change only when one could be formed. The
    // settings formed so far are returned in either case for the MSDE check.
    if (const std::optional<std::string> strCnReg = connection_.formPublishedConnection(settings)) {
        connection_.SetConnectionString(*strCnReg);
        m_bChangeConString = vbTrue;
    } else {
        trace("FormConnectionString failed: the stored connection strings stay as they are");
    }
    return settings;
}

std::string DialogSteps::useDatabaseFile(const std::string& fileName) {
    const auto slash = fileName.rfind('\\');
    // For "D:\Db\Download.mdb" the folder is "D:\Db", which is stored as "D:\Db\". A bare file
    // name gives no folder.
    const std::string folder = slash != std::string::npos && slash >= 1 ? fileName.substr(0, slash) : "";
    if (!folder.empty())
        m_strDatabaseFolder = folder + "\\";
    // Without a folder, the previous m_strDatabaseFolder is kept and is still written to the
    // request and both INI files. The stored connection string is cleared in either case.
    request().put_DatabaseFolder(m_strDatabaseFolder);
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
        // Creation stops at the first failure, and the data sources made before it remain.
        if (!connection_.CreateAccessDSN(source.name, m_strDatabaseFolder + source.file, user, password))
            return i;
    }
    return std::nullopt;
}

// --- OK ---------------------------------------------------------------------------------------------------

OkOutcome DialogSteps::ok(const OkEntry& entry, const Tracer& trace) {
    using support::NoticeKind;
    OkOutcome out;
    // staysOpen fills the shared out and returns a copy of it, so notices pushed earlier are kept
    // in the result.
    const auto staysOpen = [&](std::optional<NoticeKind> notice, bool reachesCommonEnd) {
        if (notice)
            out.notices.push_back(support::Notice::of(*notice));
        out.ending = OkEnding::StaysOpen;
        out.reachesCommonEnd = reachesCommonEnd;
        return out;
    };
    // The checks ask the database; an Exit held meanwhile ends the checks.
    const auto stopped = [&] { return entry.exitHeld && entry.exitHeld(); };

    support::guardedTracing(
        "btnOk_Click", support::kOkErrorTrace,
        [&] {
            trace("m_strChangeDBName = " + m_strChangeDBName);
            trace("m_bChangeConString = " + platform::vb::BoolText(m_bChangeConString));
            trace("****** Check if compatible Database******");
            const std::optional<NoticeKind> msde = checkMsde();
            // This is checked after every wait. An Exit held during a check leaves the dialog open
            // with no notice, whatever the check found.
            if (stopped())
                return staysOpen(std::nullopt, false);
            if (msde) {
                // No sign-on on an MSDE server: the dialog ends as cancelled, and the waiting control
                // learns of it from the unload.
                out.notices.push_back(
                    support::Notice::of(NoticeKind::MsdeServer, connection_.state().formed.g_ODBCServer));
                out.ending = OkEnding::Cancelled;
                out.reachesCommonEnd = false;
                return out;
            }

            const std::optional<NoticeKind> incompatible = checkCompatibility(trace);
            if (stopped())
                return staysOpen(std::nullopt, false);
            if (incompatible)
                return staysOpen(incompatible, false);

            const bool operators = checkOperators(trace);
            if (stopped())
                return staysOpen(std::nullopt, false);
            if (!operators) {
                // Said for the kind of data source; neither kind stays open without a word.
                std::optional<NoticeKind> notice;
                // A kind other than 0 or 1 stays open with no notice.
                if (dataSourceKind() == 1) {
                    trace(" There are no operator entries found in the Database");
                    notice = NoticeKind::NoOperatorsOnServer;
                } else if (dataSourceKind() == 0) {
                    notice = NoticeKind::NoOperatorsInDatabaseFiles;
                }
                return staysOpen(notice, true);
            }

            // The operator name is checked only after the database checks have passed, and the
            // password only after the name has been set on the request.
            if (entry.operatorName.empty()) {
                out.focusOperatorName = true;
                return staysOpen(NoticeKind::OperatorNameMissing, false);
            }
            out.operatorNamed = true;
            outside::ILoginRequest& req = request();
            req.put_OperatorName(entry.operatorName);
            trace(" mobjLoginRequest.OperatorName = " + req.get_OperatorName());

            // An empty password earns a hint while retrycount_ is below kMaxSignOnAttempts. With a
            // limit of 3, the count goes 1, 2, 3, and the third empty OK ends the dialog as
            // cancelled and resets the count to 1.
            if (entry.password.empty()) {
                trace(" retrycount = " + std::to_string(retrycount_));
                if (retrycount_ < kMaxSignOnAttempts) {
                    trace(" If retrycount < 3 ");
                    out.retryHint = true;
                    out.focusOperatorName = true;
                    ++retrycount_;
                    trace(" incremented retrycount ");
                    return staysOpen(std::nullopt, true);
                }
                retrycount_ = 1;
                trace("  retrycount =" + std::to_string(retrycount_));
                out.notices.push_back(support::Notice::of(NoticeKind::MaximumAttempts));
                out.cancelled = true;
                out.ending = OkEnding::Ends;
                return out;
            }

            const std::optional<NoticeKind> unprivileged = checkPrivilege();
            if (stopped())
                return staysOpen(std::nullopt, false);
            if (unprivileged)
                return staysOpen(unprivileged, false);
            // Only this path applies the pick and hands the password to the request.
            out.notices = accept(entry.password, trace);
            out.ending = OkEnding::Ends;
            return out;
        },
        [&](const platform::Error& err) {
            // Any error in the steps leaves the dialog open with the error shown, clears
            // cancelled, and reaches the common end.
            out.notices.push_back(support::Notice::error(err, support::messageTitle()));
            out.ending = OkEnding::StaysOpen;
            out.cancelled = false;
            out.reachesCommonEnd = true;
        });
    return out;
}

std::optional<support::NoticeKind> DialogSteps::checkMsde() {
    const connection::ConnectionState& st = connection_.state();
    connection::odbcSettings settings;
    // The MSDE question is asked of the server and login in the formed settings, with the picked
    // database playing no part.
    settings.strServerName = st.formed.g_ODBCServer;
    settings.strUserName = st.formed.g_ODBCUserId;
    settings.strPassWord = st.formed.g_ODBCPassword;
    settings.strTrustedConn = st.formed.g_ODBCTrustedConn;
    if (waitFor([&] { return isMsde(settings); }))
        return support::NoticeKind::MsdeServer;
    return std::nullopt;
}

std::optional<support::NoticeKind> DialogSteps::checkCompatibility(const Tracer& trace) {
    const connection::ConnectionState& st = connection_.state();
    // A picked database whose name the stored strings cannot carry, or that is not one of the product's,
    // is refused before anything asks it.
    if (m_bChangeConString) {
        // A pick is vetted before its name reaches any query or connection string.
        if (const std::string problem = connection::databaseNameProblem(m_strChangeDBName);
            !problem.empty()) {
            trace(problem);
            return support::NoticeKind::UnusableDatabaseName;
        }
        // The ownership check runs only when gODBC is 1. An ODBC error during it is reported as an
        // unreachable server.
        if (st.gODBC == 1) {
            try {
                if (!waitFor([&] { return isProductDatabase(m_strChangeDBName); })) {
                    trace("the picked database is owned by another role than the product's databases");
                    return support::NoticeKind::ForeignDatabase;
                }
            } catch (const platform::OdbcError& error) {
                trace(error.description());
                return support::NoticeKind::ServerUnreachable;
            }
        }
    }
    // Windows authentication is used when the stored Trusted_Conn reads YES in any case.
    const platform::VBBool blnWinAuth =
        platform::toVB(platform::vb::UCase(st.stored.g_Trusted_Conn) == "YES");
    trace("Args to IsCompatibleDatabase ");
    trace(st.formed.g_ODBCServer);
    trace(m_strChangeDBName);
    trace(st.formed.g_ODBCUserId);
    // The password is never traced; a redaction mark takes its place.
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
        return std::nullopt;
    case 0:
        return support::NoticeKind::NotAProductDatabase;
    case -1:
    case -2:
        return support::NoticeKind::ServerUnreachable;
    default:
        return support::NoticeKind::CannotConnect;
    }
}

bool DialogSteps::checkOperators(const Tracer& trace) {
    auto objDB = platform::newObject<outside::IDBSubscriber>(outside::CLSID_DBSubscriber);
    // On a server the workstation's login may not read the operators, only count them.
    const std::string strQuery = connection_.state().gODBC == 1
                                     ? "select operators as abc from operator_count"
                                     : "select count(*) as abc from users";
    trace(" strQuery = " + strQuery);
    trace(" b4 calling objDB.GetCountOfMDLJobsQry(strQuery)");
    // A picked database is asked as it is, before anything of the pick is stored.
    const std::int32_t operators = waitFor([&] {
        // With a pick, the count runs on a new connection to the picked database. Otherwise it
        // runs through the subscriber. More than zero operators passes the check.
        return m_bChangeConString ? countIn(m_strChangeDBName, strQuery)
                                  : objDB->GetCountOfMDLJobsQry(strQuery);
    });
    return operators > 0;
}
std::unique_ptr<platform::OdbcConnection> DialogSteps::connectTo(const std::string& database) const {
    const connection::ConnectionState& st = connection_.state();
    // This always goes through the product's data source with only the database replaced. A
    // trusted stored setting sends no user or password.
    std::string text =
        std::string("DSN=") + kProductDataSource + ";Database=" + platform::odbcQuoteValue(database) + ";";
    if (platform::vb::UCase(st.stored.g_Trusted_Conn) == "YES")
        text += platform::odbcLoginKeywords({{}, {}, true});
    else
        text += platform::odbcLoginKeywords({st.formed.g_ODBCUserId, st.formed.g_ODBCPassword});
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
    // A server that is not Postgres is not checked for ownership and always counts as the
    // product's.
    if (!components::isPostgres(*db))
        return true;
    // The configured owner is used first. Without one, the owner of the stored database is used.
    std::string owner = connection_.productDatabaseOwner();
    if (owner.empty())
        owner = components::databaseOwner(*db);
    platform::OdbcStatement query(*db);
    // Both values are bound as parameters. No row, a NULL, or 0 all mean the database is not the
    // product's.
    query.execute("SELECT CASE WHEN pg_catalog.pg_get_userbyid(d.datdba)::text = ? THEN 1 ELSE 0 END FROM "
                  "pg_catalog.pg_database d WHERE d.datname::text = ?",
                  {owner, picked});
    return query.fetch() && query.text(1).value_or("0") == "1";
}

std::optional<support::NoticeKind> DialogSteps::checkPrivilege() {
    const connection::CompatibilityLibrary dovrin;
    const std::int16_t privileged = waitFor([&] {
        return dovrin.IsPrivilegedClient(connection_.state().formed.m_strSQLConnectionString,
                                         m_strChangeDBName);
    });
    // Only 0 refuses. Any other answer lets the sign-on go on.
    if (privileged == 0)
        return support::NoticeKind::NotPrivileged;
    return std::nullopt;
}

support::Notices DialogSteps::accept(const std::string& password, const Tracer& trace) {
    if (m_bChangeConString)
        trace("Before calling  ChangeDBName  ");
    // ChangeDBName is called whether or not a database was picked, and its notices come before the
    // registry's.
    support::Notices notices = connection_.ChangeDBName(m_strChangeDBName);
    if (m_bChangeConString)
        trace(" After calling ChangeDBName  ");
    // A successful OK always writes 1 to the hybrid setting.
    const std::int16_t nHybridOption = 1;
    trace("  b4 Call UpdateRegistry(nHybridOption) ");
    if (auto notice = UpdateRegistry(nHybridOption))
        notices.push_back(std::move(*notice));
    outside::ILoginRequest& req = request();
    req.put_Password(password);
    const std::string appPath = platform::componentFolder();
    req.put_ApplicationPath(appPath);
    trace("  App.Path =  " + appPath);
    return notices;
}

// --- Closing ----------------------------------------------------------------------------------------------

void DialogSteps::unloaded(bool okClicked, const Tracer& trace) {
    // An unload that was not a successful OK: the database-holding process ends when the product INI
    // says so.
    if (!okClicked) {
        const auto ini = platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile);
        const std::string strReleaseOption = setting(*ini, outside::settings::ReleaseDbOption);
        trace("strReleaseOption =" + strReleaseOption);
        // The process is ended only when the setting is exactly the text "1".
        if (strReleaseOption == "1")
            dialog::KillProcess("Trellin.exe");
    }
    // The request and the registry object are dropped, while the INI object stays lent to the
    // connection.
    mobjLoginRequest = nullptr;
    m_objReg.reset();
    connection_.useObjects(nullptr, m_objIni);
}

} // namespace varnel
