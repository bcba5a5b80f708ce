/*
 * Asks the person running login-admin for what it needs. readPassword takes one line of standard
 * input with echo off at a terminal. adminOf takes the administrator's options out of the
 * command's words and asks for the password through readPassword unless --trusted is given.
 */
#include "login-admin/Prompts.h"

#include "components/server/OperatorAdministration.h"

#include <algorithm>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace varnel::admin {

std::string readPassword(const std::string& prompt) {
    // The prompt goes to standard error and echo is switched off only at a terminal; piped input
    // is read as it comes, with no prompt.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    // A line ending in CR LF loses its CR, and at end of input the password is empty.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

AdminChoice adminOf(std::vector<std::string>& words) {
    AdminChoice choice;
    // Only the first --trusted and the first --user are taken out. A --user missing its value is
    // refused before the server check runs.
    const auto trustedWord = std::find(words.begin(), words.end(), "--trusted");
    const bool trusted = trustedWord != words.end();
    if (trusted)
        words.erase(trustedWord);
    const auto user = std::find(words.begin(), words.end(), "--user");
    if (user != words.end()) {
        if (user + 1 == words.end()) {
            std::cerr << "login-admin: --user needs a value\n";
            choice.ok = false;
            return choice;
        }
        choice.admin = varnel::components::DatabaseLogin{*(user + 1), ""};
        words.erase(user, user + 2);
    }
    if (!choice.admin && varnel::components::isServerEnvironment()) {
        std::cerr << "login-admin: the operators of a server environment are kept by the schema's "
                     "administrator: give --user ADMIN (the password on standard input)\n";
        choice.ok = false;
        return choice;
    }
    if (trusted && !choice.admin) {
        std::cerr
            << "login-admin: --trusted goes with --user ADMIN, the login ADMIN's Kerberos ticket proves\n";
        choice.ok = false;
        return choice;
    }
    if (choice.admin && trusted)
        choice.admin->trusted = true;
    else if (choice.admin)
        choice.admin->password = readPassword("Password of " + choice.admin->user + ": ");
    return choice;
}

} // namespace varnel::admin
