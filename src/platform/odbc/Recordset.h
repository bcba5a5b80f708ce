#pragma once
// The recordset stand-in (ADO): a forward-only reader over an ODBC connection of its own, opened from a
// connection string, running the given SQL and reading fields by name. Creation goes through a factory,
// the seam where tests put a test double in place of a server this machine cannot run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace varnel::platform {

class Recordset {
public:
    static constexpr std::int32_t adUseClient = 3;
    static constexpr std::int32_t adStateClosed = 0;
    static constexpr std::int32_t adStateOpen = 1;

    virtual ~Recordset() = default;
    virtual void put_CursorLocation(std::int32_t location) = 0;
    // Seconds the connect and the query may take before they fail (0: no limit); set before Open.
    virtual void put_ConnectionTimeout(std::int32_t seconds) { (void)seconds; }
    virtual void put_CommandTimeout(std::int32_t seconds) { (void)seconds; }
    // Runs source over a connection opened from connectionString; the first record becomes current.
    virtual void Open(const std::string& source, const std::string& connectionString) = 0;
    // No current record: past the last one, or none at all.
    virtual bool IsEOF() = 0;
    virtual void MoveNext() = 0;
    // The current record's field by name (without regard to case); nullopt for Null.
    virtual std::optional<std::string> Field(const std::string& name) = 0;
    virtual std::int32_t State() = 0;
    virtual void Close() = 0;
};

// The production recordset over unixODBC.
std::unique_ptr<Recordset> makeOdbcRecordset();

using RecordsetFactory = std::function<std::unique_ptr<Recordset>()>;

// CreateObject("ADODB.Recordset"): empty when the factory makes none.
std::unique_ptr<Recordset> createRecordset();
// Replaces the factory for the process (a test double at the recordset seam); an empty factory puts the
// production one back.
void setRecordsetFactory(RecordsetFactory factory);

} // namespace varnel::platform
