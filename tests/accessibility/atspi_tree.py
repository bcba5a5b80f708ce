"""What a screen reader's checks share: waiting for a condition, finding login-host on the AT-SPI bus and
walking a tree of accessible objects."""
import time

import pyatspi


def wait_for(condition, seconds=15.0):
    end = time.time() + seconds
    while time.time() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "login-host":
            return app
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)
