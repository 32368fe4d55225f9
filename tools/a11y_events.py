#!/usr/bin/python3
"""Listens to the accessibility bus as a screen reader does (a registered
listener for every object event) and prints one line per event as it
arrives: the monotonic time, the event's type, and the source's role and
name. Killed when done. Used by tools/a11y_check.py to count the events a
window sends while it shows."""

import sys
import time

import pyatspi


def on_event(event):
    now = time.monotonic()
    try:
        source = "%s | %s" % (event.source.getRoleName(), event.source.name)
    except Exception:  # gone before it could be read
        source = "?"
    sys.stdout.write("%.3f\t%s\t%s\n" % (now, event.type, source.replace("\n", " ")))
    sys.stdout.flush()


def main():
    pyatspi.Registry.registerEventListener(on_event, "object")
    print("listening", flush=True)
    pyatspi.Registry.start()


main()
