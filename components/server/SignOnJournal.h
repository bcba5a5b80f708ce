#pragma once
// What the site's administrator reads of the sign-ons: the journal (who signed on, when, at which
// computer), read a page at a time so that a year of it never sits in memory; and on a server the
// throttles (an operator refused at one source for the rest of a window of failures), listed and lifted,
// each lift journaled by the server (who lifted what, when).

#include "components/server/ServerSignOnSchema.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::components {

// A time as the journal keeps it ("YYYY-MM-DD HH:MM:SS", UTC) from "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or
// "YYYY-MM-DD HH:MM:SS" (a T in place of the blank taken too); nullopt when the text is none of them or
// names no real day or time.
std::optional<std::string> journalTime(const std::string& text);

// Which sign-ons: at or after since, before until, of the operator (as the dialog types the name: upper
// case), at the computer; each left out is no condition.
struct JournalFilter {
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::string> operatorName;
    std::optional<std::string> computer;
};

struct JournalEntry {
    std::string contextId;
    std::string operatorName;
    std::string time; // "YYYY-MM-DD HH:MM:SS", UTC
    std::string computer;
};

// Hands each sign-on of the environment's product database that the filter takes to each, oldest first.
// On a server as the schema's administrator (the workstation login may not read the journal).
void readJournal(const JournalFilter& filter, const std::optional<DatabaseLogin>& admin,
                 const std::function<void(const JournalEntry&)>& each);

// An operator refused at a source (the login it signs on through) until its window of failures ends.
struct Throttle {
    std::string operatorName;
    std::string source;
    int failures = 0;
    long long secondsLeft = 0;
};

// The throttles in force on the environment's server, by operator and source. A server's only: local
// database files count no failures.
std::vector<Throttle> listThrottles(const DatabaseLogin& admin);

// Forgets the failures counted for the operator (the name as given, and as the dialog types it) at the
// source, or at every source; returns what was lifted. Each lift is journaled on the server with the
// login that lifted it and the server's time.
std::vector<Throttle> liftThrottles(const std::string& operatorName, const std::optional<std::string>& source,
                                    const DatabaseLogin& admin);

} // namespace varnel::components
