/*
 * Runs login-admin's check, enroll, journal and throttles commands on the words after the command
 * name. Each takes its options out of the vector and refuses leftovers with nothingElse. Those
 * that need an administrator ask adminOf only after that, so a bad command line is refused before
 * any password is asked. Usage errors return 2. The work itself goes to the components, and
 * journal entries stream through JournalWriter as text, CSV or a JSON array.
 */
#include "login-admin/SiteCommands.h"

#include "components/server/Enrolment.h"
#include "components/server/SignOnJournal.h"
#include "login-admin/EnvironmentCheck.h"
#include "login-admin/Prompts.h"
#include "platform/system/OutputText.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>

namespace varnel::admin {

namespace {

// The value of an option among the words, both taken out; nullopt when it is not there. A missing value
// is said on standard error (ok false).
struct Option {
    bool ok = true;
    std::optional<std::string> value;
};

// Only the first occurrence is taken. A name given last with no value is removed alone and
// reported, so later steps see neither the name nor a value.
Option takeOption(std::vector<std::string>& words, const std::string& name) {
    Option option;
    const auto at = std::find(words.begin(), words.end(), name);
    if (at == words.end())
        return option;
    if (at + 1 == words.end()) {
        std::cerr << "login-admin: " << name << " needs a value\n";
        option.ok = false;
        words.erase(at);
        return option;
    }
    option.value = *(at + 1);
    words.erase(at, at + 2);
    return option;
}

// Any word left after the options are taken is refused, and the first one is named.
bool nothingElse(const std::vector<std::string>& words, const char* command) {
    if (words.empty())
        return true;
    std::cerr << "login-admin: " << command << " does not take " << words.front() << "\n";
    return false;
}

// A time of the command line as the journal keeps it; nullopt with the reason said when it is none.
bool takeTime(std::vector<std::string>& words, const std::string& name, std::optional<std::string>& time) {
    // Returns false both for a missing value and for a time journalTime rejects. An absent option
    // leaves time untouched and succeeds.
    const Option option = takeOption(words, name);
    if (!option.ok)
        return false;
    if (!option.value)
        return true;
    time = components::journalTime(*option.value);
    if (!time)
        std::cerr << "login-admin: " << name << " takes a time in UTC as YYYY-MM-DD, YYYY-MM-DD HH:MM or "
                  << "YYYY-MM-DD HH:MM:SS, not " << platform::terminalText(*option.value) << "\n";
    return time.has_value();
}

enum class Format { Text, Csv, Json };

// A context id as a JSON number; whatever else a journal file holds in its place, as a string.
std::string jsonNumber(const std::string& text) {
    // Digits with one optional leading minus, at most 18 characters, stay bare and so fit a signed
    // 64-bit integer: "42" and "-7" stay as they are. By contrast, "", "-" and "4a" are quoted and
    // escaped.
    const bool number =
        !text.empty() && text.size() <= 18 &&
        text.find_first_not_of("0123456789", text.front() == '-' ? 1 : 0) == std::string::npos && text != "-";
    return number ? text : "\"" + platform::jsonEscape(text) + "\"";
}

// Writes each entry as it comes: the journal is never held whole.
class JournalWriter {
public:
    // The CSV header and the JSON opening bracket are written here, so the writer must be made
    // before the first entry and finished after the last.
    explicit JournalWriter(Format format) : format_(format) {
        if (format_ == Format::Csv)
            std::cout << "context_id,operator,time,computer\n";
        else if (format_ == Format::Json)
            std::cout << "[";
    }

    void write(const components::JournalEntry& entry) {
        switch (format_) {
        case Format::Text:
            std::cout << platform::terminalText(entry.time) << "  " << platform::terminalText(entry.contextId)
                      << "  " << platform::terminalText(entry.operatorName) << "  "
                      << platform::terminalText(entry.computer) << "\n";
            break;
        case Format::Csv:
            std::cout << platform::csvField(entry.contextId) << "," << platform::csvField(entry.operatorName)
                      << "," << platform::csvField(entry.time) << "," << platform::csvField(entry.computer)
                      << "\n";
            break;
        case Format::Json:
            // Only the first JSON entry goes without a leading comma, which first_ tracks across
            // calls.
            std::cout << (first_ ? "\n" : ",\n") << "{\"contextId\":" << jsonNumber(entry.contextId)
                      << ",\"operator\":\"" << platform::jsonEscape(entry.operatorName) << "\",\"time\":\""
                      << platform::jsonEscape(entry.time) << "\",\"computer\":\""
                      << platform::jsonEscape(entry.computer) << "\"}";
            break;
        }
        first_ = false;
    }

    void finish() {
        if (format_ == Format::Json)
            std::cout << (first_ ? "]\n" : "\n]\n");
        std::cout.flush();
    }

private:
    Format format_;
    bool first_ = true;
};

std::string duration(long long seconds) {
    // Rounds up to whole minutes: 61 seconds give "2 min", 3600 give "1 h 0 min" and 0 give "0
    // min".
    const long long minutes = (seconds + 59) / 60;
    return minutes >= 60 ? std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min"
                         : std::to_string(minutes) + " min";
}

// A duration of the command line: a number with m, h or d.
std::optional<std::chrono::seconds> durationOf(const std::string& text) {
    long long amount = 0;
    const char* end = text.data() + text.size();
    // The number must be followed by exactly one unit letter, so "90d" gives 90 days. "5", "1.5h",
    // "+5m" and "5mm" are refused, as is any amount outside 1 to 1000000.
    const auto [unit, problem] = std::from_chars(text.data(), end, amount);
    if (problem != std::errc() || unit + 1 != end || amount < 1 || amount > 1000000)
        return std::nullopt;
    switch (*unit) {
    case 'm':
        return std::chrono::minutes(amount);
    case 'h':
        return std::chrono::hours(amount);
    case 'd':
        return std::chrono::hours(24 * amount);
    default:
        return std::nullopt;
    }
}

} // namespace

int checkCommand(std::vector<std::string> words) {
    // Exits with 2 for a stray word, 1 when there is any finding and 0 otherwise.
    const auto json = std::find(words.begin(), words.end(), "--json");
    const bool asJson = json != words.end();
    if (asJson)
        words.erase(json);
    if (!nothingElse(words, "check"))
        return 2;
    const std::vector<Finding> findings = checkEnvironment();
    if (asJson) {
        std::cout << "[";
        for (std::size_t i = 0; i < findings.size(); ++i)
            std::cout << (i == 0 ? "\n" : ",\n") << "{\"check\":\"" << platform::jsonEscape(findings[i].check)
                      << "\",\"problem\":\"" << platform::jsonEscape(findings[i].problem) << "\"}";
        std::cout << (findings.empty() ? "]\n" : "\n]\n");
    } else {
        for (const Finding& finding : findings)
            std::cout << finding.check << ": " << platform::terminalText(finding.problem) << "\n";
    }
    return findings.empty() ? 0 : 1;
}

int enrollCommand(std::vector<std::string> words) {
    const Option count = takeOption(words, "--count");
    const Option expires = takeOption(words, "--expires");
    if (!count.ok || !expires.ok)
        return 2;
    int tokens = 0;
    // The round trip through to_string accepts only plain decimal: "5x" and "05" parse as 5 but
    // differ from "5", and "+5" does not parse at all.
    if (!count.value ||
        std::from_chars(count.value->data(), count.value->data() + count.value->size(), tokens).ec !=
            std::errc() ||
        std::to_string(tokens) != *count.value || tokens < 1 || tokens > 1000) {
        std::cerr << "login-admin: enroll needs --count N, from 1 to 1000\n";
        return 2;
    }
    const auto lifetime = expires.value ? durationOf(*expires.value) : std::nullopt;
    if (!lifetime || *lifetime > components::kLongestTokenLife) {
        std::cerr << "login-admin: enroll needs --expires DURATION: a number with m, h or d (minutes, hours, "
                     "days), at most 90 days\n";
        return 2;
    }
    // The options are checked before adminOf, so a wrong count or duration never prompts for a
    // password.
    const AdminChoice choice = adminOf(words);
    if (!choice.ok || !nothingElse(words, "enroll"))
        return 2;
    if (!choice.admin) {
        std::cerr
            << "login-admin: workstations enrol with tokens on a server: copy an environment over local "
               "database files, or make it with init\n";
        return 2;
    }
    std::vector<std::string> notes;
    // Notes go to standard error and the tokens alone to standard output, one per line, so the
    // output can be piped on.
    const auto issued = components::issueEnrolmentTokens(*choice.admin, tokens, *lifetime, notes);
    for (const std::string& note : notes)
        std::cerr << "login-admin: note: " << note << "\n";
    for (const std::string& token : issued)
        std::cout << token << "\n";
    return 0;
}

int journalCommand(std::vector<std::string> words) {
    components::JournalFilter filter;
    if (!takeTime(words, "--since", filter.since) || !takeTime(words, "--until", filter.until))
        return 2;
    const Option operatorName = takeOption(words, "--operator");
    const Option workstation = takeOption(words, "--workstation");
    const Option format = takeOption(words, "--format");
    if (!operatorName.ok || !workstation.ok || !format.ok)
        return 2;
    filter.operatorName = operatorName.value;
    filter.computer = workstation.value;
    Format chosen = Format::Text;
    // An absent --format matches none of the names and leaves the text format.
    if (format.value == "csv")
        chosen = Format::Csv;
    else if (format.value == "json")
        chosen = Format::Json;
    else if (format.value && *format.value != "text") {
        std::cerr << "login-admin: --format is text, csv or json\n";
        return 2;
    }
    const AdminChoice choice = adminOf(words);
    if (!choice.ok || !nothingElse(words, "journal"))
        return 2;
    JournalWriter writer(chosen);
    // choice.admin is empty over local files and is passed on as it is. Each entry is written as
    // readJournal delivers it.
    components::readJournal(filter, choice.admin,
                            [&](const components::JournalEntry& entry) { writer.write(entry); });
    writer.finish();
    return 0;
}

int throttlesCommand(std::vector<std::string> words) {
    const Option lift = takeOption(words, "--lift");
    const Option source = takeOption(words, "--source");
    if (!lift.ok || !source.ok)
        return 2;
    // --source only narrows a lift, so it is refused without --lift.
    if (source.value && !lift.value) {
        std::cerr << "login-admin: --source goes with --lift NAME\n";
        return 2;
    }
    AdminChoice choice = adminOf(words);
    if (!choice.ok || !nothingElse(words, "throttles"))
        return 2;
    if (!choice.admin) {
        std::cerr << "login-admin: throttles are kept by a server: this environment's database counts no "
                     "failures\n";
        return 2;
    }
    if (!lift.value) {
        for (const auto& throttle : components::listThrottles(*choice.admin))
            std::cout << platform::terminalText(throttle.operatorName) << " at "
                      << platform::terminalText(throttle.source) << ": " << throttle.failures
                      << " failures, refused for " << duration(throttle.secondsLeft) << " more\n";
        return 0;
    }
    // When nothing is lifted, the command exits with 1 and gives the reason on standard error.
    // Otherwise each lifted throttle is listed with its failure count.
    const auto lifted = components::liftThrottles(*lift.value, source.value, *choice.admin);
    if (lifted.empty()) {
        std::cerr << "login-admin: no failures are counted for " << platform::terminalText(*lift.value)
                  << (source.value ? " at " + platform::terminalText(*source.value) : std::string()) << "\n";
        return 1;
    }
    for (const auto& throttle : lifted)
        std::cout << "lifted: " << platform::terminalText(throttle.operatorName) << " at "
                  << platform::terminalText(throttle.source) << " (" << throttle.failures << " failures)\n";
    return 0;
}

} // namespace varnel::admin
