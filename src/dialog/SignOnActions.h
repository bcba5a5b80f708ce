#pragma once
// The sign-on flow's actions, as the login form calls them: one call for each thing the operator does or
// the form goes through (start-up, becoming active, the list, a pick, the provider box, the data-source
// change, OK, closing). Each runs its steps in their order on the product's settings, data sources and
// database, and answers with what the form is to show; an action that must show or ask something on its
// way does it through the DialogView the form hands in. The form gathers the operator's input, turns
// notices into boxes through one table, and holds no order of steps, no store and no connection.

#include "outside/Session.h"
#include "platform/interaction/WindowHandle.h"
#include "platform/vb/VbTypes.h"
#include "support/Notice.h"
#include "support/Trace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// What an action asks of the form while it runs.
class DialogView {
public:
    virtual ~DialogView() = default;

    // The notice's box; for a question, whether the operator answered OK.
    virtual bool show(const support::Notice& notice) = 0;
    // While an action waits on the database (on, then off again): the form takes no input meanwhile.
    virtual void waiting(bool on) = 0;
    // The database list, refilled in one go with nothing selected.
    virtual void fillDatabases(const std::vector<std::string>& names) = 0;
    // The entry at index selected as the operator's click would select it; false when there is none.
    virtual bool selectDatabase(int index) = 0;
    // The list shown (the choice of a server's database).
    virtual void showDatabaseList() = 0;
    // The data source the list is of.
    virtual void showDataSourceName(const std::string& name) = 0;
    // The path of the Download database shown.
    virtual void showDatabaseFile(const std::string& path) = 0;
    // The file dialog for the Download database, starting in folder: the full name and the title of the
    // file chosen. Cancelling raises error 32755.
    struct ChosenFile {
        std::string fileName;
        std::string fileTitle;
    };
    virtual ChosenFile chooseDatabaseFile(const std::string& folder) = 0;
    virtual void focusOperatorName() = 0;
    // Unload Me, and whether the dialog is still loaded.
    virtual void unload() = 0;
    virtual bool loaded() const = 0;
    // The window the data-source prompt is modal to; null without one.
    virtual platform::WindowHandle promptParent() const = 0;
    // The operator gave up choosing a data source: the dialog ends as cancelled (Exit), and with
    // endSignOn the sign-on is not offered again.
    virtual void giveUp(bool endSignOn) = 0;
};

// What start-up shows of the request and the settings.
struct StartUpFacts {
    std::int16_t attemptCount = 0;
    std::int32_t provider = 0;
    std::string operatorName;
    // The data-source kind (1 SQL Server, 0 database files) as the previous showing left it, and as the
    // settings say now.
    std::int16_t previousKind = 0;
    std::int16_t kind = 0;
};

// What OK is handed: the entry boxes, and whether Exit was pressed while a check waited.
struct OkEntry {
    std::string operatorName;
    std::string password;
    std::function<bool()> exitHeld;
};

// How the dialog goes on after OK.
enum class OkEnding {
    // The operator stays in the dialog.
    StaysOpen,
    // The dialog ends as cancelled, unloaded at once.
    Cancelled,
    // The dialog ends: the request holds the entry (or the attempts are used up, then as cancelled).
    Ends,
};

struct OkOutcome {
    // The boxes, in order.
    support::Notices notices;
    OkEnding ending = OkEnding::StaysOpen;
    // The operator is no longer taken for having cancelled (his name is in the request).
    bool operatorNamed = false;
    // The operator ends the dialog by giving up.
    bool cancelled = false;
    // Show "Invalid Logon Attempt" beside the boxes.
    bool retryHint = false;
    bool focusOperatorName = false;
    // OK's handler ends with its exit trace (not after a refusal or a stop).
    bool reachesCommonEnd = true;
};

class SignOnActions {
public:
    virtual ~SignOnActions() = default;

    // --- Start-up ------------------------------------------------------------------------------------------
    // The about-box line of download32.ini, or defaultText.
    virtual std::string copyrightNotice(const std::string& defaultText) = 0;
    // The stores, the cache folder and the data-source kind, traced under the form's start-up; nullopt
    // when the registry or INI object cannot be made (the form says so and shows nothing more).
    virtual std::optional<StartUpFacts> startUp(const support::Tracer& trace) = 0;
    // After the form shows the facts: the data source at once when the host asks for a change, else the
    // server's list, or the database files' path.
    virtual void connectAtStartUp(DialogView& view, bool changeDatabase, const support::Tracer& trace) = 0;
    // Each time the dialog becomes active: the count of empty passwords starts again; true when the
    // operator must choose a data source first (a server without a database to offer).
    virtual bool activated(bool listEmpty) = 0;
    // The data-source kind: 1 SQL Server, 0 database files.
    virtual std::int16_t dataSourceKind() const = 0;

    // --- The list, the pick and the provider box --------------------------------------------------------
    // Connects (a new data source, or the stored one) and fills the list; false when the connect or the
    // list failed. The connect's ODBC code comes back in connectCode.
    virtual bool connectAndList(DialogView& view, std::int32_t& connectCode, bool newDatabase) = 0;
    virtual void pickDatabase(const std::string& name) = 0;
    virtual void setProvider(std::int16_t value, const support::Tracer& trace) = 0;

    // --- The data-source change ---------------------------------------------------------------------------
    // changeDatabase: the host asked for the change; a failed choice then asks whether to choose again.
    virtual void changeDataSource(DialogView& view, bool changeDatabase) = 0;

    // --- OK ----------------------------------------------------------------------------------------------
    virtual OkOutcome ok(const OkEntry& entry, const support::Tracer& trace) = 0;
    // Empty-password refusals since the dialog became active.
    virtual std::int16_t retryCount() const = 0;

    // --- Closing -----------------------------------------------------------------------------------------
    // The form unloads; okClicked: after a successful OK (else the database-holding process ends when
    // the product INI says so).
    virtual void unloaded(bool okClicked, const support::Tracer& trace) = 0;
};

} // namespace varnel
