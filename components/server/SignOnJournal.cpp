/*
 * Turns typed times into the journal's own form, reads the sign_ons table of the product database
 * page by page and hands each row to a callback, and lists or lifts throttles on a server database
 * as administrator. readJournal builds its WHERE clause once from the filter. It then repeats the
 * query, each time starting after the last row handed out, until a page comes back short. The lift
 * runs inside a transaction that is committed only after every lifted row has been read.
 */
#include "components/server/SignOnJournal.h"

#include "components/server/ProductSchema.h"
#include "components/server/ServerQueries.h"
#include "components/session/SessionService.h"
#include "platform/odbc/Odbc.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

#include <charconv>
#include <regex>

namespace varnel::components {

namespace {

// Rows fetched a page at a time: the driver of a server may hold a whole result in memory.
constexpr int kJournalPage = 500;

// Only called on text the regex has matched, so the span always holds digits.
int number(const std::string& text, std::size_t at, std::size_t length) {
    int value = 0;
    std::from_chars(text.data() + at, text.data() + at + length, value);
    return value;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysIn(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

std::optional<std::string> journalTime(const std::string& text) {
    static const std::regex form(R"(\d{4}-\d{2}-\d{2}([ T]\d{2}:\d{2}(:\d{2})?)?)");
    if (!std::regex_match(text, form))
        return std::nullopt;
    const int year = number(text, 0, 4);
    const int month = number(text, 5, 2);
    const int day = number(text, 8, 2);
    if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month))
        return std::nullopt;
    // Drops the blank or T at index 10 and joins with a blank, and a bare day gets midnight:
    // "YYYY-MM-DDTHH:MM" becomes "YYYY-MM-DD HH:MM", 16 characters, which the next step completes
    // with ":00".
    std::string time = text.substr(0, 10) + " " + (text.size() > 10 ? text.substr(11) : "00:00");
    if (time.size() == 16)
        time += ":00";
    // The regex allows any two digits, so hour 24 or minute 60 are refused here; the fields now
    // sit at fixed offsets 11, 14 and 17.
    if (number(time, 11, 2) > 23 || number(time, 14, 2) > 59 || number(time, 17, 2) > 59)
        return std::nullopt;
    return time;
}

void readJournal(const JournalFilter& filter, const std::optional<DatabaseLogin>& admin,
                 const std::function<void(const JournalEntry&)>& each) {
    std::string conditions;
    std::vector<std::string> values;
    // Each filter field present adds one placeholder and its value in the same order, so values
    // lines up with the ? marks of conditions.
    const auto condition = [&](const std::optional<std::string>& value, const char* sql) {
        if (!value)
            return;
        conditions += conditions.empty() ? " WHERE " : " AND ";
        conditions += sql;
        values.push_back(*value);
    };
    condition(filter.since, "session_time >= ?");
    condition(filter.until, "session_time < ?");
    // The name is upper-cased before comparing, so a lower-case entry still matches.
    condition(filter.operatorName ? std::optional(platform::unicodeUpper(*filter.operatorName))
                                  : std::nullopt,
              "operator_name = ?");
    condition(filter.computer, "computer_name = ?");

    auto db = connectProductDatabase(admin);
    // Each page starts after the last row of the one before, in the journal's order.
    std::optional<JournalEntry> last;
    for (;;) {
        std::string sql =
            "SELECT context_id, operator_name, session_time, computer_name FROM sign_ons" + conditions;
        std::vector<std::string> parameters = values;
        // The resume condition is ANDed onto the filter, or starts the WHERE clause when no filter
        // was given; its three parameters follow the filter values, matching placeholder order.
        if (last) {
            sql += std::string(conditions.empty() ? " WHERE " : " AND ") +
                   "(session_time > ? OR (session_time = ? AND CAST(context_id AS INTEGER) > CAST(? AS "
                   "INTEGER)))";
            parameters.insert(parameters.end(), {last->time, last->time, last->contextId});
        }
        // NOTE: the order and the key of the next page are one expression, so that every page starts after
        // the one before even in a journal file whose context ids are no numbers (such rows tie at 0 within
        // their second: a page that ends inside more than a page of them leaves the rest out).
        sql += " ORDER BY session_time, CAST(context_id AS INTEGER) LIMIT " + std::to_string(kJournalPage);
        platform::OdbcStatement query(*db);
        query.execute(sql, parameters);
        int rows = 0;
        while (query.fetch()) {
            ++rows;
            // Kept as the key of the next page; NULL columns become empty text.
            last = JournalEntry{query.text(1).value_or(""), query.text(2).value_or(""),
                                query.text(3).value_or(""), query.text(4).value_or("")};
            each(*last);
        }
        // A full page may have more rows behind it, so another query runs; if that one comes back
        // empty, it ends the loop too.
        if (rows < kJournalPage)
            return;
    }
}

namespace {

constexpr const char* kNoThrottles =
    "Throttles are kept by a server: this environment's database counts no failures";

Throttle throttleOf(platform::OdbcStatement& row) {
    Throttle throttle;
    throttle.operatorName = row.text(1).value_or("");
    throttle.source = row.text(2).value_or("");
    // A missing value counts as 0; text that is not a number makes stoi or stoll throw.
    throttle.failures = std::stoi(row.text(3).value_or("0"));
    throttle.secondsLeft = std::stoll(row.text(4).value_or("0"));
    return throttle;
}

} // namespace

std::vector<Throttle> listThrottles(const DatabaseLogin& admin) {
    auto db = connectPostgresAsAdministrator(admin, kNoThrottles);
    platform::OdbcStatement query(*db);
    query.execute(kThrottlesQuery);
    std::vector<Throttle> throttles;
    while (query.fetch())
        throttles.push_back(throttleOf(query));
    return throttles;
}

std::vector<Throttle> liftThrottles(const std::string& operatorName, const std::optional<std::string>& source,
                                    const DatabaseLogin& admin) {
    auto db = connectPostgresAsAdministrator(admin, kNoThrottles);
    std::vector<Throttle> lifted;
    platform::OdbcTransaction transaction(*db);
    platform::OdbcStatement lift(*db);
    lift.execute(kLiftThrottleCall,
                 {operatorName, platform::unicodeUpper(operatorName), source.value_or("")});
    while (lift.fetch())
        lifted.push_back(throttleOf(lift));
    // Finishes the result set before the commit.
    lift.closeCursor();
    transaction.commit();
    return lifted;
}

} // namespace varnel::components
