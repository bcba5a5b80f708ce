// The one ODBC connection to the product database: connect (with the cached, the rebuilt or a prompted
// connection string) and disconnect.

#include "connection/ConnectionModule.h"

#include "connection/ConnectionStrings.h"
#include "connection/LoginRights.h"
#include "connection/ProductKeywords.h"
#include "connection/TrustedConnection.h"
#include "outside/DataSourceKeywords.h"
#include "outside/ProductSettings.h"
#include "outside/RegistryLayout.h"
#include "outside/Utility.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/interaction/DataSourcePrompt.h"
#include "platform/interaction/UserInterface.h"
#include "platform/odbc/Odbc.h"
#include "platform/system/Paths.h"
#include "platform/vb/Error.h"
#include "platform/vb/VbStrings.h"
#include "support/ErrorHandler.h"
#include "support/Trace.h"

#include <sqlext.h>

#include <filesystem>
#include <optional>

namespace varnel::connection {

namespace {

namespace vb = platform::vb;
using outside::registry::kProductDataSource;

// What the trace says of a connect that failed (the dialog's box says it too).
constexpr const char* kConnectFailedText = "Unable to connect to Varnel database server. This may be because "
                                           "SQL server is stopped or you do not have "
                                           "access privileges to connect to Varnel Server.";

} // namespace

// A value of a data source's own settings (odbc.ini).
std::string ConnectionModule::dataSourceValue(const std::string& dataSource, const std::string& name) const {
    return registryValue(std::string(outside::registry::REGPATH_ODBC_INI) + dataSource, name);
}

bool ConnectionModule::weakensItsDataSource(const std::string& connectionString) const {
    const std::string dataSource = anyCase::valueOf(anyCase::pairsOf(connectionString), "dsn");
    if (dataSource.empty())
        return false;
    for (const std::string_view keyword : outside::keywords::encryptionKeywords())
        if (asksLessEncryption(connectionString, std::string(keyword),
                               dataSourceValue(dataSource, std::string(keyword))))
            return true;
    return false;
}

std::string ConnectionModule::productConnectionString(const std::string* database) const {
    // A trusted connection names no login: an empty one would stand in for the data source's own.
    std::string text = std::string("DSN=") + kProductDataSource + ";";
    if (vb::UCase(state_.stored.g_Trusted_Conn) != "YES")
        text += platform::odbcLoginKeywords({state_.stored.g_regUserId, state_.stored.g_regPassword});
    if (database)
        text += "Database=" + *database + ";";
    return text + "Trusted_Connection=" + state_.stored.g_Trusted_Conn + ";";
}

ConnectResult ConnectionModule::odbc_Connect(const platform::VBBool& bNewDatabase,
                                             platform::WindowHandle loginForm) {
    const support::Tracer trace("odbc_Connect");
    trace("within odbc_Connect");
    ConnectResult result{SQL_ERROR, {}};
    support::Notices& notices = result.notices;
    ConnectionState& st = state_;
    const auto noteCacheWrite = [&](std::optional<support::Notice> notice) {
        if (notice)
            notices.push_back(std::move(*notice));
    };

    support::guarded(
        "odbc_Connect",
        [&] {
            // One connection at a time: what an earlier connect left open goes first.
            if (!odbc_) {
                odbc_ = std::make_unique<platform::OdbcConnection>();
                // A server that never answers must not hold the dialog for ever.
                odbc_->setLoginTimeout(outside::readSeconds(outside::settings::LoginTimeout));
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
                    noteCacheWrite(write_connect_out_to_file(file_name, st.published.connect_out));
                    connect_in = st.published.connect_out;
                }
            }

            // With nothing to connect with, the operator chooses a data source first.
            bool prompted = false;
            std::string connectedWith;
            std::string completed;
            const auto connect = [&](std::string text) {
                connectedWith = text;
                const platform::WaitCursor wait;
                std::optional<platform::OdbcError> failure;
                // A server slow to answer does not freeze the windows meanwhile; one that stalls once the
                // connection is made ends on our own clock too.
                platform::runResponsive([&] {
                    try {
                        completed = odbc_->connect(text);
                    } catch (const platform::OdbcError& error) {
                        failure = error;
                    }
                });
                if (failure)
                    throw *failure;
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
            std::optional<std::string> toConnect;
            if (vb::Trim(connect_in).empty()) {
                trace("connect_in =NULL therfore calling SQLDriverconnect with window");
                std::optional<std::string> chosen = connect_in;
                if (loginForm) {
                    chosen = platform::promptForDataSource(loginForm);
                    prompted = true;
                }
                if (!chosen) {
                    result.code = SQL_NO_DATA;
                    return;
                }
                if (!refused(*chosen, "chosen"))
                    toConnect = *chosen;
            } else {
                trace("connect_in NOT NULL therfore calling SQLDriverconnect without window");
                if (!refused(st.stored.g_regDownloadCnStr, "stored for the Download database") &&
                    !refused(connect_in, "to connect with"))
                    toConnect = connect_in;
            }
            if (!refusal.empty()) {
                trace(refusal);
                notices.push_back(support::Notice::of(support::NoticeKind::ConnectRefused, refusal));
                st.published.gODBC_ConnectFailed = platform::vbTrue;
                return;
            }

            try {
                connect(*toConnect);
            } catch (const platform::OdbcError& error) {
                const std::string why = error.description();
                trace(why);
                // A trusted connect that failed for want of a ticket says what to do about it.
                const bool expired = error.sqlState() == "HYT00";
                const std::string advice = !expired && vb::UCase(st.stored.g_Trusted_Conn) == "YES"
                                               ? trustedConnectionAdvice(why)
                                               : "";
                if (!advice.empty())
                    trace(advice);
                notices.push_back(support::Notice::of(support::NoticeKind::ConnectFailed, advice));
                trace(kConnectFailedText);
                st.published.gODBC_ConnectFailed = platform::vbTrue;
                return;
            }

            std::string chosenOut = keepTrustedConnection(connectedWith, completed);
            // A login typed at the prompt is kept in the stored strings and the cache: never an
            // administrator's. Refused before anything of it is published or written.
            if (prompted && administersTheServer(chosenOut)) {
                trace("the login chosen administers the server: it is not kept");
                notices.push_back(support::Notice::of(support::NoticeKind::AdministratorLogin));
                return;
            }
            result.code = SQL_SUCCESS;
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
                noteCacheWrite(write_connect_out_to_file(file_name, out));
            }
        },
        [&](const platform::Error& err) {
            result.code = SQL_ERROR;
            notices.push_back(support::Notice::error(err, "odbc_Connect"));
        });

    // A failed call holds nothing open.
    if (!result.connected())
        odbc_.reset();
    return result;
}

void ConnectionModule::odbc_disconnect() {
    const support::Tracer trace("odbc_disconnect");
    trace(" within odbc_disconnect = ");
    odbc_.reset();
}

} // namespace varnel::connection
