// The one ODBC connection to the product database: connect (with the cached, the rebuilt or a prompted
// connection string) and disconnect.

#include "connection/ConnectionModule.h"

#include "connection/ConnectionStrings.h"
#include "connection/LoginRights.h"
#include "connection/ProductKeywords.h"
#include "connection/TrustedConnection.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "outside/Utility.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/interaction/DataSourcePrompt.h"
#include "platform/interaction/MessageBox.h"
#include "platform/interaction/UserInterface.h"
#include "platform/odbc/Odbc.h"
#include "platform/system/CallDeadline.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"
#include "platform/vb/VbStrings.h"
#include "support/ErrorHandler.h"
#include "support/Internationalization.h"
#include "support/Trace.h"

#include <sqlext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>

namespace varnel::connection {

namespace {

using platform::MsgBox;
using platform::MsgButtons;
using platform::MsgIcon;
using support::GetI8NString;
namespace vb = platform::vb;
using outside::registry::kProductDataSource;

constexpr SQLSMALLINT kOutputSize = 1050;
constexpr const char* kConnectFailedText = "Unable to connect to Varnel database server. This may be because "
                                           "SQL server is stopped or you do not have "
                                           "access privileges to connect to Varnel Server.";
constexpr const char* kAdministratorLoginText =
    "The login you typed may create roles or is a superuser of the server: the product does not keep an "
    "administrator's login. Type the workstation login of this environment instead (your administrator "
    "gets it with login-admin workstation-login --reset).";

bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// A box with no icon and no title of its own: the text of key1, a carriage return, the text of key2 and
// the code.
void allocationFailureBox(const char* key1, const char* text1, const char* key2, const char* text2,
                          SQLRETURN rc) {
    MsgBox(GetI8NString(key1, text1) + "\r" + GetI8NString(key2, text2) + std::to_string(rc), MsgButtons::OK,
           MsgIcon::None, "");
}

void freeHandleBox(const char* key1, const char* text1, const char* key2, const char* text2, SQLRETURN rc) {
    MsgBox(GetI8NString(key1, text1) + "\r\n" + GetI8NString(key2, text2) + std::to_string(rc),
           MsgButtons::OK, MsgIcon::Critical, "Form Query Unload");
}

// A value of a data source's own settings (odbc.ini).
std::string dataSourceValue(const std::string& dataSource, const std::string& name) {
    const auto registry = platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry);
    registry->put_Key(std::string(outside::registry::REGPATH_ODBC_INI) + dataSource);
    return registry->GetValue(name);
}

bool weakensItsDataSource(const std::string& connectionString) {
    const std::string dataSource = anyCase::valueOf(anyCase::pairsOf(connectionString), "dsn");
    if (dataSource.empty())
        return false;
    for (const char* keyword : kEncryptionKeywords)
        if (asksLessEncryption(connectionString, keyword, dataSourceValue(dataSource, keyword)))
            return true;
    return false;
}

} // namespace

std::string ConnectionModule::productConnectionString(const std::string* database) const {
    // A trusted connection names no login: an empty one would stand in for the data source's own.
    std::string text = std::string("DSN=") + kProductDataSource;
    if (vb::UCase(state_.stored.g_Trusted_Conn) != "YES")
        text += ";UID=" + state_.stored.g_regUserId + ";PWD=" + state_.stored.g_regPassword;
    if (database)
        text += ";Database=" + *database;
    return text + ";Trusted_Connection=" + state_.stored.g_Trusted_Conn + ";";
}

std::int16_t ConnectionModule::odbc_Connect(const platform::VBBool& bNewDatabase,
                                            platform::WindowHandle loginForm) {
    const support::Tracer trace("odbc_Connect");
    trace("within odbc_Connect");
    SQLRETURN rc = 0;
    // What this call allocated, so that a call that fails frees it again.
    struct {
        bool environment = false;
        bool connection = false;
        bool connected = false;
    } allocated;
    bool allocatingEnvironment = false;
    ConnectionState& st = state_;

    const bool ranToEnd = support::guarded(
        "odbc_Connect",
        [&] {
            // The environment, once; the version attribute is set whether or not the allocation worked.
            if (odbc_.henv == SQL_NULL_HENV) {
                allocatingEnvironment = true;
                rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &odbc_.henv);
                allocatingEnvironment = false;
                allocated.environment = odbc_.henv != SQL_NULL_HENV;
                if (!succeeded(rc))
                    allocationFailureBox("5", "Unable to allocate an Environment for ODBC", "6",
                                         "SQLAllocEnv returned ", rc);
                rc = SQLSetEnvAttr(odbc_.henv, SQL_ATTR_ODBC_VERSION,
                                   reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), SQL_IS_INTEGER);
            }
            // The connection handle, once.
            if (odbc_.hdbc == SQL_NULL_HDBC) {
                rc = SQLAllocHandle(SQL_HANDLE_DBC, odbc_.henv, &odbc_.hdbc);
                allocated.connection = odbc_.hdbc != SQL_NULL_HDBC;
                if (!succeeded(rc))
                    allocationFailureBox("7", "Unable to allocate a Connection for ODBC", "8",
                                         "SQLAllocConnect returned ", rc);
                // A server that never answers must not hold the dialog for ever.
                SQLSetConnectAttr(odbc_.hdbc, SQL_ATTR_LOGIN_TIMEOUT,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(
                                      outside::readSeconds(outside::settings::LoginTimeout))),
                                  0);
            }

            if (st.cache.gCachePath.empty() || st.cache.gCachePath.back() != '\\')
                st.cache.gCachePath += '\\';
            const std::string file_name = st.cache.gCachePath + "odbc.con";

            // The connection string: the cached one, or one built from the registry settings.
            std::string connect_in;
            if (!bNewDatabase) {
                const std::filesystem::path cacheFile = cacheFile_(file_name);
                std::error_code ec;
                if (!std::filesystem::exists(cacheFile, ec))
                    connect_in = productConnectionString(nullptr);
                else
                    connect_in = readConnectionCacheFile(cacheFile);
                // A cache written before its data source was encrypted must not take the connect back
                // to clear text.
                if (weakensItsDataSource(connect_in)) {
                    trace("the cached connection string asks for less encryption than its data source: "
                          "not used");
                    connect_in = productConnectionString(nullptr);
                } else if (const std::string problem =
                               productKeywordProblem(connect_in, KeywordCheck::Connect);
                           !problem.empty()) {
                    trace("the cached connection string is not used: " + problem);
                    connect_in = productConnectionString(nullptr);
                }
            }

            // A cached database other than the registry's: rebuilt when the data source agrees with the
            // registry, else the operator chooses.
            const std::string strDatabaseInCache = exactCase::databaseValueOf(connect_in).value_or("");
            if (!st.bln_mChangeDataSourceButtonClicked && strDatabaseInCache != st.stored.g_regDataBase) {
                const std::string database = dataSourceValue(kProductDataSource, "Database");
                if (database.empty() || database != st.stored.g_regDataBase) {
                    connect_in.clear();
                } else {
                    st.published.connect_out = productConnectionString(&st.stored.g_regDataBase);
                    write_connect_out_to_file(file_name, st.published.connect_out);
                    connect_in = st.published.connect_out;
                }
            }

            // With nothing to connect with, the operator chooses a data source first.
            std::array<SQLCHAR, kOutputSize> output{};
            bool prompted = false;
            SQLSMALLINT outputLength = 0;
            bool connectExpired = false;
            std::string connectedWith;
            const auto connect = [&](std::string text) {
                connectedWith = text;
                const platform::WaitCursor wait;
                SQLRETURN result = SQL_ERROR;
                // A server slow to answer does not freeze the windows meanwhile.
                platform::runResponsive([&] {
                    // A server that stalls once the connection is made ends on our own clock too.
                    const auto seconds = outside::readSeconds(outside::settings::LoginTimeout);
                    const platform::CallDeadline deadline(
                        std::chrono::seconds(seconds) + platform::kDeadlineGrace, {}, true);
                    // NOTE: never a window handle: unixODBC takes it for its own structure and crashes.
                    result = SQLDriverConnect(
                        odbc_.hdbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                        static_cast<SQLSMALLINT>(std::min<std::size_t>(text.size(), SHRT_MAX)), output.data(),
                        kOutputSize, &outputLength, SQL_DRIVER_COMPLETE);
                    if (deadline.expired()) {
                        connectExpired = true;
                        if (succeeded(result))
                            SQLDisconnect(odbc_.hdbc);
                        result = SQL_ERROR;
                    }
                });
                return result;
            };
            // Nothing but the product's keywords reaches the driver manager: not from the stored string,
            // nor from the one connected with.
            std::string refusal;
            const auto refused = [&](const std::string& text, const char* what) {
                if (const std::string problem = productKeywordProblem(text, KeywordCheck::Connect);
                    !problem.empty())
                    refusal = std::string("The connection string ") + what + " is refused: " + problem;
                return !refusal.empty();
            };
            if (vb::Trim(connect_in).empty()) {
                trace("connect_in =NULL therfore calling SQLDriverconnect with window");
                std::optional<std::string> chosen = connect_in;
                if (loginForm) {
                    chosen = platform::promptForDataSource(loginForm);
                    prompted = true;
                }
                if (chosen && refused(*chosen, "chosen"))
                    rc = SQL_ERROR;
                else
                    rc = chosen ? connect(*chosen) : SQLRETURN{SQL_NO_DATA};
            } else {
                trace("connect_in NOT NULL therfore calling SQLDriverconnect without window");
                if (refused(st.stored.g_regDownloadCnStr, "stored for the Download database") ||
                    refused(connect_in, "to connect with"))
                    rc = SQL_ERROR;
                else
                    rc = connect(connect_in);
            }
            if (!refusal.empty()) {
                trace(refusal);
                MsgBox(std::string(kConnectFailedText) + "\r\n\r\n" + refusal, MsgButtons::OK,
                       MsgIcon::Critical, support::messageTitle());
                st.published.gODBC_ConnectFailed = platform::vbTrue;
                return;
            }

            if (rc == SQL_ERROR) {
                const std::string why =
                    (connectExpired
                         ? platform::deadlineError("SQLDriverConnect",
                                                   outside::readSeconds(outside::settings::LoginTimeout))
                         : platform::odbcDiagnostic(SQL_HANDLE_DBC, odbc_.hdbc, "SQLDriverConnect"))
                        .description();
                trace(why);
                // A trusted connect that failed for want of a ticket says what to do about it.
                const std::string advice = !connectExpired && vb::UCase(st.stored.g_Trusted_Conn) == "YES"
                                               ? trustedConnectionAdvice(why)
                                               : "";
                if (!advice.empty())
                    trace(advice);
                MsgBox(advice.empty() ? std::string(kConnectFailedText)
                                      : std::string(kConnectFailedText) + "\r\n\r\n" + advice,
                       MsgButtons::OK, MsgIcon::Critical, support::messageTitle());
                trace(kConnectFailedText);
                st.published.gODBC_ConnectFailed = platform::vbTrue;
                return;
            }
            if (!succeeded(rc))
                return;

            const auto length =
                std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(outputLength, 0)),
                                      strnlen(reinterpret_cast<const char*>(output.data()), kOutputSize));
            std::string chosenOut = keepTrustedConnection(
                connectedWith, std::string(reinterpret_cast<const char*>(output.data()), length));
            odbc_.mODBCConnected = -1;
            allocated.connected = true;
            // A login typed at the prompt is kept in the stored strings and the cache: never an
            // administrator's. Refused before anything of it is published or written.
            if (prompted && administersTheServer(chosenOut)) {
                trace("the login chosen administers the server: it is not kept");
                MsgBox(GetI8NString("27", kAdministratorLoginText), MsgButtons::OK, MsgIcon::Exclamation,
                       support::messageTitle());
                rc = SQL_ERROR;
                return;
            }
            st.published.connect_out = std::move(chosenOut);
            st.published.gConnect_out = st.published.connect_out;

            const std::string& out = st.published.connect_out;
            const std::int64_t dsnStart = vb::InStr(1, out, "DSN=", true) + 4;
            st.published.gDSN = vb::Mid(out, dsnStart, vb::InStr(dsnStart, out, ";") - dsnStart);

            st.published.gODBC_Database.clear();
            if (const std::int64_t at = vb::InStr(1, out, "DATABASE=", true); at > 0) {
                const std::int64_t start = at + 9;
                const std::int64_t end = vb::InStr(start, out, ";");
                st.published.gODBC_Database =
                    end > 0 ? vb::Mid(out, start, end - start) : vb::Mid(out, start);
            }
            st.cache.g_strConFilename = file_name;
            // A connect that works ends an earlier failure.
            st.published.gODBC_ConnectFailed = platform::vbFalse;

            if (connect_in != withProductKeywordsOnly(out)) {
                trace(" calling write_connect_out_to_file ");
                write_connect_out_to_file(file_name, out);
            }
        },
        [&](const platform::Error& err) {
            const bool libraryMissing =
                allocatingEnvironment && err.number() == platform::errnum::FileNotFound;
            MsgBox(libraryMissing ? GetI8NString("9", "ODBC.DLL not found") : support::errorBoxText(err),
                   MsgButtons::OK, MsgIcon::Critical, "odbc_Connect");
        });

    // A failure is never reported as a connect.
    if (!ranToEnd)
        rc = SQL_ERROR;
    if (!succeeded(rc)) {
        odbc_.release(allocated.connected, allocated.connection, allocated.environment);
    }
    return rc;
}

void ConnectionModule::odbc_disconnect() {
    const support::Tracer trace("odbc_disconnect");
    support::guarded(
        "odbc_disconnect",
        [&] {
            trace(" within odbc_disconnect = ");
            if (odbc_.mODBCConnected != 0 && succeeded(SQLDisconnect(odbc_.hdbc)))
                odbc_.mODBCConnected = 0;
            if (odbc_.hdbc != SQL_NULL_HDBC) {
                const SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_DBC, odbc_.hdbc);
                if (!succeeded(rc))
                    freeHandleBox("1", "Error Freeing ODBC connection handle", "2",
                                  "SQLFreeConnect returned ", rc);
                odbc_.hdbc = SQL_NULL_HDBC;
            }
            if (odbc_.henv != SQL_NULL_HENV) {
                const SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_ENV, odbc_.henv);
                if (!succeeded(rc))
                    freeHandleBox("3", "Error Freeing ODBC environment handle", "4",
                                  "SQLFreeHandle returned ", rc);
                odbc_.henv = SQL_NULL_HENV;
            }
        },
        [](const platform::Error& err) { support::criticalBox(err, "odbc_disconnect"); });
}

} // namespace varnel::connection
