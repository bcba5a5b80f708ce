"""The login dialog on a Wayland compositor, as a screen reader and a keyboard meet it.

  tree     the dialog shows and its accessible tree is readable (a compositor without a seat)
  sign-on  the same, then a name and a password typed into the compositor's window (weston inside the
           virtual X server, which hands the keys to its seat) and OK

Run by check-wayland.sh inside a D-Bus session with the compositor and login-host started.
Usage: wayland_dialog.py tree|sign-on [PASSWORD]
"""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "accessibility"))
from atspi_tree import application, wait_for, walk  # noqa: E402

MODE = sys.argv[1]
PASSWORD = sys.argv[2] if len(sys.argv) > 2 else ""


def tolerant(question):
    """The answer, or None when an object went while it was read."""
    try:
        return question()
    except Exception:
        return None


def dialog_of(app):
    return next((c for c in app if c is not None and c.getRoleName() == "dialog"), None)


def main():
    app = wait_for(lambda: tolerant(application), 30)
    if not app:
        print("wayland: the dialog never appeared on the AT-SPI bus")
        return 1
    dialog = wait_for(lambda: tolerant(lambda: dialog_of(app)), 30)
    if not dialog:
        print("wayland: login-host shows no dialog")
        return 1
    roles = {(n.getRoleName(), n.name) for n in walk(dialog)}
    # The title bar of a fixed dialog is the dialog's own here: its close box, and neither minimize nor
    # maximize (Qt's own decorations would offer both).
    missing = [r for r in [("text", "Operator:"), ("password text", "Password:"), ("push button", "Ok"),
                           ("push button", "Exit"), ("push button", "Close")] if r not in roles]
    if missing:
        print("wayland: the tree lacks %r" % (missing,))
        return 1
    if MODE == "sign-on":
        # The compositor's window takes the keys of the virtual X server; it hands them to its seat,
        # whose keyboard focus the dialog has once it is active.
        subprocess.run(["xdotool", "search", "--sync", "--class", "Weston Compositor", "windowfocus"],
                       check=True, timeout=30)
        name = next(n for n in walk(dialog) if n.getRoleName() == "text" and n.name == "Operator:")
        if not wait_for(lambda: tolerant(lambda: name.getState().contains(pyatspi.STATE_FOCUSED)), 30):
            print("wayland: the operator's box never took the focus")
            return 1
        for keys in (["type", "--delay", "60", "op1"], ["key", "Tab"], ["type", "--delay", "60", PASSWORD],
                     ["key", "Return"]):
            subprocess.run(["xdotool"] + keys, check=True, timeout=30)
    print("wayland: %s passed" % MODE)
    return 0


sys.exit(main())
