#pragma once
// Whether the display servers Qt may choose take a connection, told without starting Qt: Qt ends a
// process whose display does not open, and a child that starts Qt to find out costs a second start-up
// of the window system's libraries and plugins (a third of the cold start on X).

#include <memory>

struct xcb_connection_t;

namespace varnel::host {

class DisplayCheck {
public:
    // True when every platform Qt may choose here is a display server that takes a connection now: the
    // X display (authorised, as Qt's connection is) and the Wayland compositor's socket. False when it
    // cannot be told so (another platform plugin, a choice Qt makes in a way not foreseen here, a display
    // that refuses): then a child that starts Qt decides.
    bool everyDisplayOpens();

    // Ends the X connection the check opened; call it once Qt holds its own. Until then it stays open:
    // an X server whose last client leaves resets itself (some 70 ms on a virtual X server), and Qt's
    // connection would wait for that.
    void release() { x_.reset(); }

private:
    bool xDisplayOpens();

    struct Disconnect {
        void operator()(xcb_connection_t* connection) const;
    };
    std::unique_ptr<xcb_connection_t, Disconnect> x_;
};

} // namespace varnel::host
