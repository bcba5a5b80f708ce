#pragma once
// The one ODBC connection to the product database: connect (with the cached, the rebuilt or a prompted
// connection string) and disconnect. The state they share is in ConnectionState.h.

#include "platform/VbTypes.h"
#include "platform/WindowHandle.h"

#include <cstdint>

namespace varnel::global {

// Connects and publishes the connection state; returns the connect's ODBC code (0 or 1 connected, -1
// error, 100 the operator cancelled the data-source prompt, -2 invalid handle). loginForm is the login
// dialog's window: the data-source prompt, shown when there is no connection string to use, is modal to
// it; without a window there is no prompt. A failed call frees what it allocated.
std::int16_t odbc_Connect(const platform::VBBool& bNewDatabase, platform::WindowHandle loginForm = nullptr);

// Closes the connection and frees both handles; a second call does nothing.
void odbc_disconnect();

} // namespace varnel::global
