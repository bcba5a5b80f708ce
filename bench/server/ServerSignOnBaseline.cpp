// The least a sign-on on a database server must do, as a whole process: connect with the environment's
// stored connection string (the workstation login) and call the server's sign-on function once.
// bench/server/run.sh times login-host against this.

#include "components/session/SessionService.h"
#include "outside/ProductSettings.h"
#include "platform/odbc/Odbc.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: server-signon-baseline NAME PASSWORD\n";
        return 2;
    }
    using namespace varnel;
    try {
        platform::OdbcConnection db;
        db.connect(
            components::odbcConnectionString(components::storedProductConnectionString(),
                                             outside::readSetting(outside::settings::SessionDataSource)));
        platform::OdbcStatement call(db);
        call.execute(components::kSignOnCall, {argv[1], argv[2], "bench"});
        return call.fetch() && call.text(1).value_or("0") == "1" ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "server-signon-baseline: " << error.what() << "\n";
        return 3;
    }
}
