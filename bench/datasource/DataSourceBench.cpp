// Benchmarks of the data-source code against the least it must do:
//   connect    odbc_Connect (cache read, connect, publish, cache rewrite when the output differs) and
//              odbc_disconnect, against a bare SQLDriverConnect on the same data source with the same
//              string (environment and connection allocated and freed each time as well);
//   list       SetOdbcCon filling the database list with 10,000 names from the recordset test double,
//              against adding the same names to a bare combo box (and, for scale, against the same
//              fill with the connect and disconnect of SetOdbcCon taken out of both).
// One engine per process, since unixODBC reads its configuration folder once:
//   datasource-bench sqlite|postgres [trace|notrace]
// postgres needs VARNEL_TEST_PG_HOST, _PORT, _USER, _PASSWORD and _CA. The trace is on (the product's
// default, every line written and flushed by the logging component) unless "notrace" sets its level
// below 0.

#include "components/Registration.h"
#include "components/server/ProductEnvironment.h"
#include "components/server/ServerProvisioning.h"
#include "control/DialogSteps.h"
#include "dialog/FrmPassword.h"
#include "dialog/FrmPasswordWindow.h"
#include "fixtures/TestUserInterface.h"
#include "outside/RegistryLayout.h"
#include "outside/Utility.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/interaction/MessageBox.h"
#include "platform/odbc/Recordset.h"
#include "platform/stores/ProfileStrings.h"

#include <QApplication>
#include <QComboBox>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace varnel;
using outside::registry::kProductDataSource;

constexpr int kNames = 10000;

// The recordset seam's test double (no SQL Server runs here): the list query answered from names.
class NameListRecordsetDouble final : public platform::Recordset {
public:
    explicit NameListRecordsetDouble(const std::vector<std::string>& names) : names_(names) {}
    void put_CursorLocation(std::int32_t) override {}
    void Open(const std::string&, const std::string&) override { open_ = true; }
    bool IsEOF() override { return row_ >= names_.size(); }
    void MoveNext() override { ++row_; }
    std::optional<std::string> Field(const std::string&) override { return names_[row_]; }
    std::int32_t State() override { return open_ ? adStateOpen : adStateClosed; }
    void Close() override { open_ = false; }

private:
    const std::vector<std::string>& names_;
    std::size_t row_ = 0;
    bool open_ = false;
};

std::vector<std::string> databaseNames() {
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("Database_" + std::to_string(100000 + i));
    return names;
}

std::string getenvOr(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// The product's data source on the engine; the connection settings the registry would give.
connection::ConnectionState prepareEngine(const fs::path& dir, const std::string& engine, bool trace) {
    connection::ConnectionState scene;
    if (!trace) {
        platform::IniDocument ini(dir / "varnel.ini");
        ini.set("Trace", "Level", "-1");
        ini.save(0600);
    }
    platform::IniDocument sources(dir / "odbc" / "odbc.ini");
    if (engine == "postgres") {
        platform::IniDocument drivers(dir / "odbc" / "odbcinst.ini");
        drivers.set("PostgreSQL", "Driver", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so");
        drivers.save();
        sources.set(kProductDataSource, "Driver", "PostgreSQL");
        sources.set(kProductDataSource, "Servername", getenvOr("VARNEL_TEST_PG_HOST"));
        sources.set(kProductDataSource, "Port", getenvOr("VARNEL_TEST_PG_PORT"));
        sources.set(kProductDataSource, "Database", "master");
        sources.set(kProductDataSource, "SSLmode", "verify-full");
        sources.set(kProductDataSource, "pqopt", "sslrootcert=" + getenvOr("VARNEL_TEST_PG_CA"));
        // The registry's database is the one the cached string names: no cross-check, as on every sign-on.
        scene.stored.g_regDataBase = "master";
        scene.stored.g_regUserId = getenvOr("VARNEL_TEST_PG_USER");
        scene.stored.g_regPassword = getenvOr("VARNEL_TEST_PG_PASSWORD");
    } else {
        sources.set(kProductDataSource, "Driver", "SQLite3");
        sources.set(kProductDataSource, "Database", (dir / "drive_c/varnel/database/Download.mdb").string());
    }
    sources.save();
    scene.stored.g_Trusted_Conn = "No";
    scene.cache.gCachePath = "c:\\varnel\\cache";
    return scene;
}

void connectThroughOdbcConnect(benchmark::State& state, connection::ConnectionModule& module) {
    const platform::VBBool newDatabase = platform::vbFalse;
    for (auto _ : state) {
        if (module.odbc_Connect(newDatabase).code != SQL_SUCCESS) {
            state.SkipWithError("odbc_Connect failed");
            break;
        }
        module.odbc_disconnect();
    }
}

void connectBare(benchmark::State& state, std::string connectionString) {
    for (auto _ : state) {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), SQL_IS_INTEGER);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLCHAR out[1050];
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connectionString.data()),
                             static_cast<SQLSMALLINT>(connectionString.size()), out, sizeof out, &outLength,
                             SQL_DRIVER_COMPLETE);
        if (SQL_SUCCEEDED(rc))
            SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        if (!SQL_SUCCEEDED(rc)) {
            state.SkipWithError("SQLDriverConnect failed");
            break;
        }
    }
}

void fillThroughSetOdbcCon(benchmark::State& state, FrmPassword& dialog,
                           const std::vector<std::string>& names) {
    platform::setRecordsetFactory([&names] { return std::make_unique<NameListRecordsetDouble>(names); });
    for (auto _ : state) {
        std::int32_t status = 0;
        platform::VBBool newDatabase = platform::vbFalse;
        if (!dialog.SetOdbcCon(status, newDatabase)) {
            state.SkipWithError("SetOdbcCon failed");
            break;
        }
    }
    platform::setRecordsetFactory(nullptr);
}

void fillBareComboBox(benchmark::State& state, connection::ConnectionModule& module,
                      const std::vector<std::string>& names, bool withConnect) {
    QComboBox combo;
    const platform::VBBool newDatabase = platform::vbFalse;
    for (auto _ : state) {
        if (withConnect)
            module.odbc_Connect(newDatabase);
        QStringList list;
        list.reserve(static_cast<qsizetype>(names.size()));
        for (const std::string& name : names)
            list << QString::fromStdString(name);
        combo.clear();
        combo.addItems(list);
        combo.setCurrentIndex(0);
        if (withConnect)
            module.odbc_disconnect();
    }
}

// Prints each benchmark as Google Benchmark does, then the ratios the goals are about (medians).
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The median of repetitions when there are some, else the single run.
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    void ratio(const std::string& what, const std::string& measured, const std::string& baseline,
               double goal) const {
        const auto m = times_.find(measured);
        const auto b = times_.find(baseline);
        if (m == times_.end() || b == times_.end())
            return;
        const double r = m->second / b->second;
        std::cout << what << ": " << r << " (goal: at most " << goal << ") "
                  << (r <= goal ? "met" : "NOT met") << "\n";
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string engine = argc > 1 ? argv[1] : "sqlite";
    const bool trace = !(argc > 2 && std::string(argv[2]) == "notrace");
    const std::string label = engine + (trace ? "" : "_notrace");
    if (engine == "postgres" && getenvOr("VARNEL_TEST_PG_HOST").empty()) {
        std::cerr
            << "datasource-bench postgres: VARNEL_TEST_PG_HOST, _PORT, _USER and _PASSWORD are not set\n";
        return 2;
    }

    const fs::path dir = fs::temp_directory_path() / ("varnel-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    components::initProductEnvironment(dir);
    components::registerAll();
    // Whatever a run would show is recorded, not shown.
    test::InstalledTestUserInterface quiet;
    quiet->boxes = std::make_shared<platform::ScriptedMessageBox>();
    const connection::ConnectionState scene = prepareEngine(dir, engine, trace);
    connection::ConnectionModule module(scene);
    module.useObjects(platform::newObject<outside::IRegistry>(outside::CLSID_CRegistry),
                      platform::newObject<outside::IIniFile>(outside::CLSID_clsIniFile));

    // Once, so that the cache file holds what the driver returns: the steady state of every sign-on.
    const platform::VBBool newDatabase = platform::vbFalse;
    if (module.odbc_Connect(newDatabase).code != SQL_SUCCESS) {
        std::cerr << "datasource-bench: the first connect failed\n";
        return 1;
    }
    const std::string cached = module.state().published.connect_out;
    module.odbc_disconnect();

    benchmark::RegisterBenchmark(("connect/" + label + "/odbc_Connect").c_str(), connectThroughOdbcConnect,
                                 std::ref(module))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("connect/" + label + "/bare_SQLDriverConnect").c_str(), connectBare, cached)
        ->Unit(benchmark::kMicrosecond);

    const std::vector<std::string> names = databaseNames();
    DialogSteps::Scene stepsScene;
    stepsScene.connection = scene;
    stepsScene.storesOpen = true;
    DialogSteps steps(stepsScene);
    FrmPassword::Scene dialogScene;
    dialogScene.loaded = true;
    dialogScene.blnFormBeingLoaded = platform::vbTrue;
    FrmPassword dialog(steps, dialogScene);
    if (engine == "sqlite" && trace) {
        benchmark::RegisterBenchmark("list/SetOdbcCon_10000", fillThroughSetOdbcCon, std::ref(dialog),
                                     std::cref(names))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("list/bare_combo_10000", fillBareComboBox, std::ref(module),
                                     std::cref(names), false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("list/bare_combo_10000_with_connect", fillBareComboBox, std::ref(module),
                                     std::cref(names), true)
            ->Unit(benchmark::kMillisecond);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\n";
    reporter.ratio("connect " + label + ", odbc_Connect / bare SQLDriverConnect",
                   "connect/" + label + "/odbc_Connect", "connect/" + label + "/bare_SQLDriverConnect", 1.1);
    reporter.ratio("list of 10,000, SetOdbcCon / bare combo box", "list/SetOdbcCon_10000",
                   "list/bare_combo_10000", 1.2);
    reporter.ratio("list of 10,000, SetOdbcCon / bare combo box with the same connect",
                   "list/SetOdbcCon_10000", "list/bare_combo_10000_with_connect", 1.2);
    benchmark::Shutdown();
    fs::remove_all(dir);
    return 0;
}
