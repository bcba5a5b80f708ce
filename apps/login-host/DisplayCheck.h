#pragma once
// Whether the display servers Qt may choose take a connection, told without starting Qt: Qt ends a
// process whose display does not open, and a child that starts Qt to find out costs a second start-up
// of the window system's libraries and plugins (a third of the cold start on X).

namespace varnel::host {

// True when every platform Qt may choose here is a display server that takes a connection now: the X
// display (authorised, as Qt's connection is) and the Wayland compositor's socket. False when it cannot
// be told so (another platform plugin, a choice Qt makes in a way not foreseen here, a display that
// refuses): then a child that starts Qt decides.
bool everyDisplayOpens();

} // namespace varnel::host
