// The least a sign-on must do, as a whole process: connect to the product database, read the
// operator's password hash with one query, check the password. login-host is timed against this.

#include "components/session/SessionService.h"
#include "platform/odbc/Odbc.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: signon-baseline NAME PASSWORD\n";
        return 2;
    }
    varnel::platform::OdbcConnection db;
    db.connect(varnel::components::storedProductConnectionString());
    varnel::platform::OdbcStatement query(db);
    query.execute("SELECT password_hash FROM users WHERE name = ?", {argv[1]});
    if (!query.fetch())
        return 1;
    return varnel::components::verifyPassword(query.text(1).value_or(""), argv[2]) ? 0 : 1;
}
