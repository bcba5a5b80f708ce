#pragma once
// The title bar of the fixed login dialog where the platform's would not be a fixed dialog's: on
// Wayland compositors that draw no decorations of their own (GNOME, weston), Qt 6.4 draws its own, with
// minimize and maximize buttons on every window whatever its flags. There the dialog goes frameless and
// shows this bar instead: its title and a close box, as on X; dragging the bar moves the window (the
// compositor moves it).

class QDialog;

namespace varnel::dialog {

// Whether this platform gives windows Qt's own decorations (the Wayland platforms).
bool drawsOwnTitleBar();

// Gives the dialog the bar: frameless, its content moved down by the bar's height and its fixed size
// grown by it. The bar follows the window's title; its close box closes the window as the frame's does.
void addTitleBar(QDialog& dialog);

} // namespace varnel::dialog
