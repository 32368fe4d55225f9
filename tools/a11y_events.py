#!/usr/bin/python3
"""Listens to the accessibility bus as a screen reader does (a registered
listener for every object event) and prints one line per event as it
arrives: the monotonic time and the event's type. It asks nothing of the
source, so that it keeps up with a flood and each time is the arrival's.
Killed when done. Used by tools/a11y_check.py to count the events a
window sends while it shows."""

import sys
import time

import pyatspi


def on_event(event):
    sys.stdout.write("%.3f\t%s\n" % (time.monotonic(), event.type))
    sys.stdout.flush()


def main():
    pyatspi.Registry.registerEventListener(on_event, "object")
    print("listening", flush=True)
    pyatspi.Registry.start()


main()
