"""What a screen reader gets from the login dialog over the AT-SPI bus: the dialog's tree (names, roles,
the password field's role), every event while a name and a password are typed and OK is pressed, the
retry hint as an alert, and the help window as a readable document that Esc closes.

Run by check-screen-reader.sh inside a D-Bus session with a virtual X server and the dialog started.
Usage: screen_reader.py PASSWORD
"""
import subprocess
import sys
import threading
import time

import pyatspi

from atspi_tree import application, wait_for, walk

PASSWORD = sys.argv[1]
failures = []
events = []


def fail(what):
    failures.append(what)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)


def record(event):
    try:
        source = event.source
        role = source.getRoleName() if source else ""
        name = source.name if source else ""
    except Exception:  # the object may be gone already
        role, name = "", ""
    events.append((event.type, role, name, str(event.any_data), event.detail1))


def shown_dialog():
    return next((c for c in application() or [] if c is not None and c.getRoleName() == "dialog" and showing(c)),
                None)


def alerts_shown_after(count):
    return [e for e in events[count:]
            if e[0] == "object:state-changed:showing" and e[4] == 1 and e[1] in ("alert", "notification")]


def check_tree(app):
    dialog = wait_for(lambda: next((c for c in app if c is not None and c.getRoleName() == "dialog"), None))
    if not dialog:
        fail("no dialog in the tree")
        return None
    nodes = list(walk(dialog))
    roles = {(n.getRoleName(), n.name) for n in nodes}
    for expected in [("text", "Operator:"), ("password text", "Password:"), ("push button", "Ok"),
                     ("push button", "Exit")]:
        if expected not in roles:
            fail("the tree lacks %r" % (expected,))
    seen = {}
    for node in nodes:
        if showing(node) and node.name and node.getRoleName() not in ("label", "filler", "dialog"):
            seen.setdefault(node.name, []).append(node.getRoleName())
    for name, holders in seen.items():
        if len(holders) > 1:
            fail("two objects are named %r: %s" % (name, holders))
    return dialog


def driver(app):
    try:
        dialog = check_tree(app)
        if not dialog:
            return
        # A name, Enter (on to the password), OK without a password: the hint, as an alert.
        type_text("op1")
        key("Return")
        before = len(events)
        key("Return")
        if not wait_for(lambda: alerts_shown_after(before), 10):
            fail("OK without a password: no alert for the hint (events: %r)" % events[before:][-8:])
        # The hint put the focus on the name: on to the password, typed, OK: refused, the hint again.
        key("Tab")
        type_text(PASSWORD)
        before = len(events)
        key("Return")
        alert = wait_for(lambda: alerts_shown_after(before), 15)
        if not alert or "Invalid" not in alert[0][2]:
            fail("a refused password: no alert naming the hint (%r)" % (alert,))
        # F1 on the OK button: the help window with its topic as a document; Esc closes it.
        dialog = wait_for(shown_dialog, 10)
        wait_for(lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE), 10)
        ok = next(n for n in walk(dialog) if n.getRoleName() == "push button" and n.name == "Ok")
        ok.queryComponent().grabFocus()
        wait_for(lambda: ok.getState().contains(pyatspi.STATE_FOCUSED), 5)
        key("F1")
        help_window = wait_for(lambda: next((c for c in application() or [] if c is not None
                                            and c.getRoleName() in ("frame", "window", "dialog")
                                            and "Help" in (c.name or "") and showing(c)), None), 10)
        if not help_window:
            fail("F1: no help window (the application shows %r; focused: %r)" % (
                [(c.getRoleName(), c.name, showing(c)) for c in application() or [] if c is not None],
                [(n.getRoleName(), n.name) for n in walk(dialog) if n.getState().contains(pyatspi.STATE_FOCUSED)]))
        else:
            texts = [n for n in walk(help_window) if n.getRoleName() in ("text", "document frame", "document text")]
            content = ""
            for node in texts:
                try:
                    t = node.queryText()
                    content += t.getText(0, t.characterCount)
                except NotImplementedError:
                    pass
            if "sign" not in content.lower():
                fail("the help window's topic cannot be read: %r (its tree: %r)" % (
                    content[:200], [(n.getRoleName(), n.name) for n in walk(help_window)]))
            key("Escape")
            if not wait_for(lambda: not any(c is not None and "Help" in (c.name or "") and showing(c)
                                            for c in application() or []), 10):
                fail("Esc did not close the help window")
    except Exception as error:  # a failure of the check itself
        fail("the check stopped: %r" % error)
    finally:
        pyatspi.Registry.stop()


def main():
    app = wait_for(application, 30)
    if not app:
        print("screen reader: the dialog never appeared on the AT-SPI bus")
        return 1
    for kind in ["object", "window", "focus"]:
        pyatspi.Registry.registerEventListener(record, kind)
    threading.Thread(target=driver, args=(app,), daemon=True).start()
    pyatspi.Registry.start()

    # Nothing of the password leaves the process: no event carries it or any of its characters from
    # the password field, nor the password itself from anywhere.
    for event in events:
        kind, role, name, data, _ = event
        if PASSWORD in data or PASSWORD in name:
            fail("an event carries the password: %r" % (event,))
        if role == "password text" and kind.startswith("object:text-changed") and any(c in data for c in PASSWORD):
            fail("a text event of the password field carries a character of it: %r" % (event,))
    if not any(e[1] == "password text" and e[0].startswith("object:text-changed:insert") for e in events):
        fail("the password field sent no text events at all (the check saw nothing)")
    for failure in failures:
        print("screen reader: " + failure)
    print("screen reader: %d events, %s" % (len(events), "FAILED" if failures else "passed"))
    return 1 if failures else 0


sys.exit(main())
