// Administers a product environment: creates it (or enrols a workstation with a token), brings its schema
// to this release, adds, lists, re-passwords and removes operators, reads the journal of sign-ons, lists
// and lifts throttles, issues enrolment tokens, checks the environment, and brings the product's registry
// keys in from a Windows .reg file or writes them out as one. Passwords and tokens are read from standard
// input, never from the command line; on a server the administrator's first, then the operator's.

#include "components/server/Enrolment.h"
#include "components/server/OperatorAdministration.h"
#include "components/server/ProductEnvironment.h"
#include "components/server/ProductSchema.h"
#include "components/server/RegistryMigration.h"
#include "components/server/ServerProvisioning.h"
#include "login-admin/Prompts.h"
#include "login-admin/SiteCommands.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using varnel::admin::AdminChoice;
using varnel::admin::adminOf;
using varnel::admin::readPassword;
using varnel::components::ServerDatabase;

// The whole help: --help prints it, and the manual page is made from it.
void usage(std::ostream& out) {
    // One concatenated literal, so it must be kept in step with the parsing below by hand. main
    // sends it to standard output for --help, and to standard error with exit status 2 when the
    // command line cannot be used; operatorCommand does the same on a wrong word count.
    out << "Usage: login-admin COMMAND [ARGUMENT...]\n"
           "Administers a Varnel sign-on environment: makes it, brings its product database to this\n"
           "release, keeps its operators and its workstation login, shows its journal of sign-ons and\n"
           "its throttles, enrols workstations with one-time tokens, checks it, and moves its registry\n"
           "keys to and from Windows .reg files.\n"
           "\n"
           "Commands:\n"
           "  init DIR [--force] [--language ID]\n"
           "          Make a product environment over local database files in DIR. ID chooses the texts:\n"
           "          9 English (the default), 7 German, 12 French. A DIR that holds an environment is\n"
           "          refused unless --force is given, which makes its configuration anew; the operators\n"
           "          stay. A failure leaves no folder, and a failed --force leaves the earlier\n"
           "          environment as it was.\n"
           "  init DIR [--force] [--language ID] --server HOST[:PORT] --database NAME --user NAME\n"
           "       [--kind postgresql|sqlserver] [--ca-file FILE] [--ssl-mode MODE]\n"
           "       [--failover-partner HOST[:PORT]]... [--trusted]\n"
           "          Make it over the database NAME on a server (PostgreSQL unless --kind sqlserver), as\n"
           "          the administrator NAME, whose password is read from standard input. Every\n"
           "          connection is encrypted and checks the server's certificate against the\n"
           "          authorities of FILE (copied into DIR; default the system's trusted ones); MODE\n"
           "          (verify-ca, require, prefer, allow, disable) weakens this, with a warning. On\n"
           "          PostgreSQL the environment signs on through a workstation login of its own.\n"
           "          Each --failover-partner names a standby of a PostgreSQL server that takes over\n"
           "          when it fails: every connection goes to whichever server takes writes.\n"
           "          With --trusted no password is read or kept: NAME and the workstations prove\n"
           "          themselves with their Kerberos tickets (Trusted_Connection=Yes); on PostgreSQL\n"
           "          the server maps their principals to the workstation login made here.\n"
           "  init DIR [--force] [--language ID] --server HOST[:PORT] --database NAME --token\n"
           "       [--ca-file FILE] [--ssl-mode MODE] [--failover-partner HOST[:PORT]]...\n"
           "          Make a workstation's environment over a PostgreSQL database whose schema the\n"
           "          administrator made, with a one-time token of login-admin enroll, read from\n"
           "          standard input, in place of his password: the server makes the workstation's\n"
           "          login and takes the token once, before it expires. The environment is the same as\n"
           "          one made with --user ADMIN.\n"
           "  enroll --count N --expires DURATION --user ADMIN [--trusted]\n"
           "          Print N one-time tokens, one a line, for workstations to enrol with (init\n"
           "          --token) until DURATION has passed: a number with m, h or d (minutes, hours,\n"
           "          days; at most 90 days). The server keeps only a hash of each; used and expired\n"
           "          tokens of the database go.\n"
           "  add-operator NAME [--user ADMIN [--trusted]]\n"
           "          Add an operator; the password is read from standard input.\n"
           "  set-password NAME [--user ADMIN [--trusted]]\n"
           "          Give an operator a new password, read from standard input.\n"
           "  remove-operator NAME [--user ADMIN [--trusted]]\n"
           "          Remove an operator.\n"
           "  list-operators [--user ADMIN [--trusted]]\n"
           "          Print the operators, one a line.\n"
           "  upgrade [--user ADMIN [--trusted]]\n"
           "          Bring the product database to this release's schema.\n"
           "  workstation-login [--reset --user ADMIN]\n"
           "          Print the login the environment's workstations sign on with; --reset gives it a new\n"
           "          password, stored in the environment, and prints the login and the password once,\n"
           "          one a line (what to type where the dialog's data-source prompt asks for a login).\n"
           "  journal [--since TIME] [--until TIME] [--operator NAME] [--workstation NAME]\n"
           "       [--format text|csv|json] [--user ADMIN [--trusted]]\n"
           "          Print the sign-ons, oldest first: time (UTC), context id, operator and computer,\n"
           "          one a line (csv: with a header line; json: one array). TIME is YYYY-MM-DD,\n"
           "          YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS in UTC; --since takes the sign-ons at or\n"
           "          after it, --until those before it. On a server the journal is the\n"
           "          administrator's to read: give --user ADMIN.\n"
           "  throttles --user ADMIN [--trusted]\n"
           "          Print each operator a source is refusing (a server counts failures per operator and\n"
           "          workstation login, and refuses that pair for the rest of the window once there are\n"
           "          too many): the failures and the time left.\n"
           "  throttles --lift NAME [--source LOGIN] --user ADMIN [--trusted]\n"
           "          Forget the failures counted for NAME at LOGIN, or at every source; the server\n"
           "          journals each lift with the administrator's login and its time.\n"
           "  check [--json]\n"
           "          Check the environment before an operator finds a fault: on a server, that it is\n"
           "          reached within the product's timeouts as the workstation login (through a pooler,\n"
           "          that the pooler knows that login), that its connections check the server's\n"
           "          certificate and name (SSLmode=verify-full), the days left on the server's\n"
           "          certificate (under 30 is a finding), the schema's version, the server's settings\n"
           "          that would log the sign-on's parameters for that login, and whether every role may\n"
           "          create in the product's schemas; over local files, that the product database opens\n"
           "          at this release's schema. One line a finding (--json: an array of objects with\n"
           "          \"check\" and \"problem\"); nothing when all is well. Exit status 1 when there is a\n"
           "          finding.\n"
           "  import-reg FILE.reg\n"
           "          Take the product's keys and data sources from a Windows .reg file, all or nothing.\n"
           "  export-reg FILE.reg [--regedit4]\n"
           "          Write them to a .reg file (version 5, UTF-16; --regedit4 for the older form).\n"
           "\n"
           "Options:\n"
           "  --help     Print this help and exit.\n"
           "  --version  Print the version and exit.\n"
           "\n"
           "Standard input:\n"
           "  Passwords are read from standard input, one a line, never from the command line. In a\n"
           "  server environment the commands on the operators, upgrade and workstation-login --reset\n"
           "  need --user ADMIN, the schema's administrator: ADMIN's password is read first, then the\n"
           "  operator's. From a terminal the typing is not shown. With --user ADMIN --trusted, ADMIN's\n"
           "  Kerberos ticket stands in for the password, which is then not read. init --token reads\n"
           "  the enrolment token the same way.\n"
           "\n"
           "Exit status:\n"
           "  0  The command was carried out.\n"
           "  1  It failed; the reason is on standard error.\n"
           "  2  The command line or a value given (a name, a password) is not usable.\n"
           "\n"
           "Environment:\n"
           "  VARNEL_ROOT, ODBCSYSINI, ODBCINI, HOME\n"
           "          Name the environment every command but init works on; source DIR/env.sh to set\n"
           "          them.\n"
           "\n"
           "Files:\n"
           "  DIR/env.sh          Points a shell at the environment.\n"
           "  DIR/registry.ini    The product's registry keys, the stored connection strings among\n"
           "                      them (owner only).\n"
           "  DIR/varnel.ini      The product's settings.\n"
           "  DIR/odbc/odbc.ini   The environment's data sources.\n"
           "  DIR/drive_c/varnel/database/Download.mdb\n"
           "                      The product database over local files.\n";
}

// Prints every taken entry after the caller's verb ("took" for import-reg, "wrote" for
// export-reg), then every skipped entry after "skipped". Taken lines therefore always come before
// skipped ones, and an empty report prints nothing.
void printReport(const varnel::components::MigrationReport& report, const char* verb) {
    for (const std::string& line : report.taken)
        std::cout << verb << ": " << line << "\n";
    for (const std::string& line : report.skipped)
        std::cout << "skipped: " << line << "\n";
}

// Accepts only when from_chars succeeds and uses every character. "7" passes; "", " 7", "7x" and
// an int32 overflow fail, and a leading minus sign is accepted. For "7x" the id already holds 7
// when false comes back, but the caller stops on false.
bool languageId(const std::string& text, std::int32_t& id) {
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), id);
    return problem == std::errc() && end == text.data() + text.size();
}

// The words after init DIR: --force, --language ID, and for a server environment --server HOST[:PORT]
// --database NAME --user NAME [--kind postgresql|sqlserver] [--ca-file FILE] [--ssl-mode MODE]
// [--failover-partner HOST[:PORT]]... [--trusted]; nullopt
// (with the reason on standard error) when they are off.
struct InitOptions {
    // Set by --force: init then makes the configuration of a folder that already holds an
    // environment anew instead of refusing it.
    bool force = false;
    // Kept at 9 unless --language gives another number; either init path receives it.
    std::int32_t language = 9;
    // Left empty when no server word appeared, which means an environment over local files. The
    // password is not filled in here: main reads it after these options have been checked.
    std::optional<ServerDatabase> server;
};

// Scans from argv[3], past the program, "init" and DIR. --force, --trusted and --token take no
// value. Every other word takes the next argument as its value, so an unknown flag swallows the
// word after it and is reported with it. A repeated option keeps its last value, except
// --failover-partner, which collects each one in order.
std::optional<InitOptions> initOptions(int argc, char** argv) {
    InitOptions options;
    ServerDatabase server;
    std::string hostAndPort;
    std::vector<std::string> partners;
    bool serverWords = false;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--force") {
            options.force = true;
            continue;
        }
        if (option == "--trusted") {
            server.trusted = true;
            serverWords = true;
            continue;
        }
        if (option == "--token") {
            server.enrolling = true;
            serverWords = true;
            continue;
        }
        // Reached only by options that need a value: a last word with nothing after it is refused
        // before argv[++i] would run past the end.
        if (i + 1 >= argc) {
            std::cerr << "login-admin: " << option << " needs a value\n";
            return std::nullopt;
        }
        // The pre-increment takes the value, so the loop does not see it again as an option.
        const std::string value = argv[++i];
        // --language comes before serverWords is set, because a local-files environment may choose
        // its texts too.
        if (option == "--language") {
            if (!languageId(value, options.language)) {
                std::cerr << "login-admin: the language is a number, such as 7 for German\n";
                return std::nullopt;
            }
            continue;
        }
        // Every remaining option marks a server environment, even an unknown one, which is refused
        // just below.
        serverWords = true;
        if (option == "--server") {
            hostAndPort = value;
        } else if (option == "--failover-partner") {
            partners.push_back(value);
        } else if (option == "--database") {
            server.database = value;
        } else if (option == "--user") {
            server.user = value;
        } else if (option == "--ca-file") {
            server.caFile = value;
        } else if (option == "--ssl-mode") {
            server.sslMode = value;
        } else if (option == "--kind" && (value == "postgresql" || value == "sqlserver")) {
            server.kind =
                value == "sqlserver" ? ServerDatabase::Kind::SqlServer : ServerDatabase::Kind::PostgreSQL;
        } else {
            std::cerr << "login-admin: unknown option " << option << " " << value << "\n";
            return std::nullopt;
        }
    }
    // Only --force and --language (or nothing) were given: a local-files environment with server
    // left empty.
    if (!serverWords)
        return options;
    // The workstation's login comes from the token in main, so a --user given beside --token is
    // refused rather than overwritten.
    if (server.enrolling && !server.user.empty()) {
        std::cerr << "login-admin: --token stands for --user: the workstation enrols with the token alone\n";
        return std::nullopt;
    }
    // --server and --database are always required, and --user unless --token is given. A lone
    // --trusted or --ca-file therefore ends here with status 2 from the caller.
    if (hostAndPort.empty() || server.database.empty() || (server.user.empty() && !server.enrolling)) {
        std::cerr << "login-admin: a server environment needs --server, --database and --user (or --token)\n";
        return std::nullopt;
    }
    // Splits at the last colon: "db1:5432" gives host "db1" and port "5432"; "db1" gives host
    // "db1" and an empty port. The same rule applies to every failover partner.
    const auto address = [](const std::string& text) {
        const auto colon = text.rfind(':');
        return varnel::components::ServerAddress{colon == std::string::npos ? text : text.substr(0, colon),
                                                 colon == std::string::npos ? "" : text.substr(colon + 1)};
    };
    const varnel::components::ServerAddress primary = address(hostAndPort);
    server.host = primary.host;
    server.port = primary.port;
    for (const std::string& partner : partners)
        server.failoverPartners.push_back(address(partner));
    // Stored only after every check above has passed, so a non-empty server always has a host, a
    // database and either a user or the token flag.
    options.server = server;
    return options;
}

// An empty problem text means success. Otherwise the text goes to standard error with the
// program's prefix and false comes back; every caller here turns false into exit status 2.
bool checked(const std::string& problem) {
    if (problem.empty())
        return true;
    std::cerr << "login-admin: " << problem << "\n";
    return false;
}

// These names route main to operatorCommand; a command added to operatorCommand's dispatch must be
// listed here too, or main shows usage instead.
bool isOperatorCommand(const std::string& command) {
    return command == "add-operator" || command == "set-password" || command == "remove-operator" ||
           command == "list-operators" || command == "upgrade" || command == "workstation-login";
}

// The commands on the operators and the schema; words are what follows the command.
int operatorCommand(const std::string& command, std::vector<std::string> words) {
    using namespace varnel::components;
    // Bare workstation-login only prints the environment's login: no administrator is chosen and
    // nothing is read from standard input.
    if (command == "workstation-login" && words.empty()) {
        std::cout << workstationLogin() << "\n";
        return 0;
    }
    // --reset is removed before adminOf sees the words, and only for workstation-login. For any
    // other command it stays among the words.
    const auto reset = std::find(words.begin(), words.end(), "--reset");
    const bool resetting = command == "workstation-login" && reset != words.end();
    if (resetting)
        words.erase(reset);
    // When the choice is not ok this returns 2 without printing anything here.
    const AdminChoice choice = adminOf(words);
    if (!choice.ok)
        return 2;
    const auto& admin = choice.admin;
    // Exactly one remaining word is the operator's name. No word, or more than one, sends the name
    // commands to usage.
    const bool named = words.size() == 1;
    // A reset with words still left after adminOf matches no branch and ends in usage.
    if (resetting && words.empty()) {
        // The reset needs the server administrator; over local files there is none to give.
        if (!admin) {
            std::cerr << "login-admin: workstation-login --reset is the server administrator's: give --user "
                         "ADMIN\n";
            return 2;
        }
        // Notes go to standard error, so standard output carries just two lines for a script to
        // read: the login, then the new password.
        std::vector<std::string> notes;
        const DatabaseLogin login = resetWorkstationLogin(*admin, notes);
        for (const std::string& note : notes)
            std::cerr << "login-admin: note: " << note << "\n";
        std::cout << login.user << "\n" << login.password << "\n";
    } else if (command == "list-operators" && words.empty()) {
        // admin may be empty; listOperators receives it as it stands, just as the other calls
        // below do.
        for (const auto& name : listOperators(admin))
            std::cout << name << "\n";
    } else if (command == "upgrade" && words.empty()) {
        for (const std::string& note : upgradeEnvironment(admin))
            std::cerr << "login-admin: note: " << note << "\n";
        // Prints the constant of this release once upgradeEnvironment has returned without
        // throwing; no version is read back from the database.
        std::cout << "The product database is at schema version " << kProductSchemaVersion << "\n";
    } else if (command == "remove-operator" && named) {
        removeOperator(words[0], admin);
    } else if ((command == "add-operator" || command == "set-password") && named) {
        // The password is read before the name is checked, so a bad name is reported only after it
        // was typed. The name check applies to add-operator alone, and when it fails the || skips
        // the password check; either failure gives status 2.
        const std::string password = readPassword();
        if ((command == "add-operator" && !checked(operatorNameProblem(words[0]))) ||
            !checked(passwordProblem(password)))
            return 2;
        // Both calls return notes, which are printed like upgrade's; a failure reaches main's
        // handlers as an exception.
        const auto notes = command == "add-operator" ? addOperator(words[0], password, admin)
                                                     : setOperatorPassword(words[0], password, admin);
        for (const std::string& note : notes)
            std::cerr << "login-admin: note: " << note << "\n";
    } else {
        // Reached by an unknown pairing of command and word count, such as remove-operator with no
        // name.
        usage(std::cerr);
        return 2;
    }
    return 0;
}

} // namespace

// Checks --help and --version before anything else. Each command either returns its own status or
// falls to the final 0. A varnel::platform::Error or a std::exception thrown by any command
// becomes exit status 1 with its text on standard error.
int main(int argc, char** argv) {
    using namespace varnel::components;
    // With no command the help goes to standard error with status 2; with --help it goes to
    // standard output with status 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        usage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::cout << "login-admin (Varnel sign-on) " << VARNEL_VERSION << "\n";
        return 0;
    }
    const std::string command = argv[1];
    // The word after the command, empty when there is none. For init it is DIR, and for the
    // registry commands the .reg file.
    const std::string argument = argc > 2 ? argv[2] : "";
    try {
        // Without DIR, init matches no branch and ends in usage.
        if (command == "init" && argc >= 3) {
            auto options = initOptions(argc, argv);
            if (!options)
                return 2;
            // A second init would reset a working environment's configuration: only on request.
            if (isProductEnvironment(argument) && !options->force) {
                std::cerr << "login-admin: " << argument
                          << " already holds a product environment; init --force makes its configuration "
                             "anew (the operators stay)\n";
                return 2;
            }
            // A local-files environment reads nothing from standard input.
            if (!options->server) {
                initProductEnvironment(argument, options->language);
                std::cout << "Product environment created in " << argument << "\n";
                return 0;
            }
            ServerDatabase& server = *options->server;
            // The token stands in for the administrator: its login's user and password are placed
            // where --user and its password would go. A text that yields no login ends with status
            // 2 before anything is made.
            if (server.enrolling) {
                // The token is a secret: standard input only.
                const auto login = enrolmentTokenLogin(readPassword("Enrolment token: "));
                if (!login) {
                    std::cerr << "login-admin: that is no enrolment token (login-admin enroll prints them)\n";
                    return 2;
                }
                server.user = login->user;
                server.password = login->password;
            } else if (!server.trusted) {
                server.password = readPassword();
            }
            // Checks the filled-in connection before initServerEnvironment touches DIR.
            if (!checked(serverDatabaseProblem(server)))
                return 2;
            // rfind with position 0 is a prefix test: a note beginning "warning: " is printed as
            // it is, and any other gets "note: " before it.
            for (const std::string& note : initServerEnvironment(argument, server, options->language))
                std::cerr << "login-admin: " << (note.rfind("warning: ", 0) == 0 ? "" : "note: ") << note
                          << "\n";
            std::cout << "Product environment created in " << argument << " over the database "
                      << server.database << " on " << server.host << "\n";
        } else if (command == "check") {
            // These four commands get every word after the command name and return their own exit
            // status.
            return varnel::admin::checkCommand(std::vector<std::string>(argv + 2, argv + argc));
        } else if (command == "enroll") {
            return varnel::admin::enrollCommand(std::vector<std::string>(argv + 2, argv + argc));
        } else if (command == "journal") {
            return varnel::admin::journalCommand(std::vector<std::string>(argv + 2, argv + argc));
        } else if (command == "throttles") {
            return varnel::admin::throttlesCommand(std::vector<std::string>(argv + 2, argv + argc));
        } else if (isOperatorCommand(command)) {
            return operatorCommand(command, std::vector<std::string>(argv + 2, argv + argc));
        } else if (command == "import-reg" && argc == 3) {
            const MigrationReport report = importRegistryFile(argument);
            printReport(report, "took");
        } else if (command == "export-reg" &&
                   (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--regedit4") == 0))) {
            const MigrationReport report =
                exportRegistryFile(argument, argc == 4 ? varnel::platform::RegFormat::Regedit4
                                                       : varnel::platform::RegFormat::Version5);
            printReport(report, "wrote");
        } else {
            usage(std::cerr);
            return 2;
        }
    } catch (const varnel::platform::Error& e) {
        std::cerr << "login-admin: " << e.description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "login-admin: " << e.what() << "\n";
        return 1;
    }
    // Reached after a server init, import-reg and export-reg.
    return 0;
}
