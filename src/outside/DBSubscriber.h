#pragma once
// The database subscriber: the questions the dialog asks the product database and its server.

#include "platform/com/Object.h"
#include "platform/vb/VbTypes.h"

#include <cstdint>
#include <string>

namespace varnel::outside {

inline constexpr const char* CLSID_DBSubscriber = "{EAC03059-CA42-4BFD-BDA4-B0F28453E1B7}";

struct IDBSubscriber : virtual platform::Object {
    // The single number that the query yields on the product database.
    virtual std::int32_t GetCountOfMDLJobsQry(const std::string& query) = 0;
    // -1 when the server is an MSDE server (SQL Server's desktop engine), else 0.
    virtual platform::VBBool IsMSDEServer(std::string& server, std::string& userId, std::string& password,
                                          std::string& trustedConn) = 0;
};

} // namespace varnel::outside
