/*
 * Checks operator names and passwords against what the login dialog can take, and adds, changes,
 * removes and lists operators in the product database. On PostgreSQL, adding an operator and
 * changing or removing one go through the product's functions. The password is sent there as a
 * server-made hash, run outside the statement log. On other engines, the same changes are made on
 * the users table directly. Names are stored upper-cased, and a missing operator is an error.
 */
#include "components/server/OperatorAdministration.h"

#include "components/server/ProductSchema.h"
#include "components/session/SessionService.h"
#include "outside/RegistryLayout.h"
#include "platform/odbc/Odbc.h"
#include "platform/stores/RegistryStore.h"
#include "platform/vb/Error.h"
#include "platform/vb/Text.h"

namespace varnel::components {

namespace {

// What keeps a text from being typed into an entry box of the dialog that takes maxLength characters
// (counted as the box counts them, in UTF-16 units); empty when nothing does.
std::string untypable(const std::string& what, const std::string& text, std::size_t maxLength) {
    const auto characters = platform::utf8Characters(text);
    if (!characters)
        return "the " + what + " is no valid UTF-8 text";
    if (characters->empty())
        return "the " + what + " is empty";
    // Length is counted in UTF-16 units: a code point at or above 0x10000 counts two. So 24 ASCII
    // letters plus one emoji make 26 units, too long for a 25-character name.
    std::size_t units = 0;
    for (const char32_t c : *characters) {
        units += c >= 0x10000 ? 2 : 1;
        if (platform::isControlCharacter(c))
            return "the " + what +
                   " holds a control character (a line break, a tab, ...), which the login dialog "
                   "does not take";
        if (c == '\'')
            return "the " + what + " holds an apostrophe, which the login dialog does not take";
    }
    if (units > maxLength)
        return "the " + what + " is longer than the " + std::to_string(maxLength) +
               " characters the login dialog takes";
    return {};
}

} // namespace

std::string operatorNameProblem(const std::string& name) {
    if (std::string problem = untypable("operator name", name, 25); !problem.empty())
        return problem;
    // The text is known to be non-empty here, so front and back are safe.
    if (name.front() == ' ' || name.back() == ' ')
        return "the operator name begins or ends with a blank";
    return {};
}

std::string passwordProblem(const std::string& password) {
    if (std::string problem = untypable("password", password, 10); !problem.empty())
        return problem;
    // The dialog types in upper case, so a password is refused unless it equals its upper-case
    // form: ABC1 passes, abc does not.
    if (password != platform::unicodeUpper(password))
        return "the password holds lower-case letters, which the login dialog types in upper case";
    return {};
}

bool isServerEnvironment() {
    // A missing registry value reads as 0, so only a stored 1 counts as a server environment.
    return platform::RegistryStore::getValue(outside::registry::REGPATH_SHELL,
                                             outside::registry::REGKEY_DBPROVIDER)
               .value_or("0") == "1";
}

namespace {

std::string noOperator(const std::string& name) {
    return "No operator named " + name;
}

// The one number a statement yields.
std::string answer(platform::OdbcStatement& statement) {
    // Gives an empty text when there is no row or the value is NULL, so comparisons with 1 then
    // fail.
    return statement.fetch() ? statement.text(1).value_or("") : "";
}

} // namespace

namespace {

// The operators' functions take the password's hash: kept out of the server's log.
std::string passwordCall(platform::OdbcConnection& db, const char* call, const std::string& name,
                         const std::string& password, std::vector<std::string>& notes) {
    // The hash is made on the server, and the statement carrying it runs inside runUnlogged.
    const std::string hash = serverPasswordHash(db, password);
    std::string result;
    runUnlogged(db, StatementKind::Call, "the password's bcrypt hash", notes, [&] {
        platform::OdbcStatement statement(db);
        statement.execute(call, {name, hash});
        result = answer(statement);
    });
    return result;
}

} // namespace

std::vector<std::string> addOperator(const std::string& name, const std::string& password,
                                     const std::optional<DatabaseLogin>& admin) {
    auto db = connectProductDatabase(admin);
    std::vector<std::string> notes;
    // The function's answer is not checked when adding. On other engines, the hash is made locally
    // by hashPassword and inserted.
    if (isPostgres(*db)) {
        passwordCall(*db, kAddOperatorCall, platform::unicodeUpper(name), password, notes);
        return notes;
    }
    platform::OdbcStatement insert(*db);
    insert.execute("INSERT INTO users (name, password_hash) VALUES (?, ?)",
                   {platform::unicodeUpper(name), hashPassword(password)});
    return notes;
}

std::vector<std::string> setOperatorPassword(const std::string& name, const std::string& password,
                                             const std::optional<DatabaseLogin>& admin) {
    const std::string upper = platform::unicodeUpper(name);
    auto db = connectProductDatabase(admin);
    std::vector<std::string> notes;
    bool found = false;
    if (isPostgres(*db)) {
        // The function answers 1 when the operator exists. Elsewhere, an update that touches at
        // least one row counts as found.
        found = passwordCall(*db, kSetPasswordCall, upper, password, notes) == "1";
    } else {
        platform::OdbcStatement update(*db);
        update.execute("UPDATE users SET password_hash = ? WHERE name = ?", {hashPassword(password), upper});
        found = update.rowCount() >= 1;
    }
    if (!found)
        throw platform::Error(platform::errnum::InvalidProcedureCall, noOperator(upper));
    return notes;
}

void removeOperator(const std::string& name, const std::optional<DatabaseLogin>& admin) {
    const std::string upper = platform::unicodeUpper(name);
    auto db = connectProductDatabase(admin);
    platform::OdbcStatement remove(*db);
    bool found = false;
    if (isPostgres(*db)) {
        remove.execute(kRemoveOperatorCall, {upper});
        found = answer(remove) == "1";
    } else {
        remove.execute("DELETE FROM users WHERE name = ?", {upper});
        found = remove.rowCount() >= 1;
    }
    if (!found)
        throw platform::Error(platform::errnum::InvalidProcedureCall, noOperator(upper));
}

std::vector<std::string> listOperators(const std::optional<DatabaseLogin>& admin) {
    auto db = connectProductDatabase(admin);
    platform::OdbcStatement query(*db);
    // The table is read directly on every engine, and NULL names come back as empty texts.
    query.execute("SELECT name FROM users ORDER BY name");
    std::vector<std::string> names;
    while (query.fetch())
        names.push_back(query.text(1).value_or(""));
    return names;
}

} // namespace varnel::components
