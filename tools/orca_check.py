#!/usr/bin/python3
"""Drives Orlo Brimvault by keyboard under the Orca screen reader and checks
what Orca says, read from its debug log (each "SPEECH OUTPUT" line is what
Orca hands to the synthesizer). Orca writes its debug file block by block;
given a terminal instead, it writes each line as it happens. Every wait is for an utterance, not a time,
except the one that watches for a flood.

Run by tools/orca_check.sh, inside an X server and a D-Bus session."""

import os
import pty
import re
import subprocess
import sys
import threading
import time
import tty

import pyatspi

PROGRAM = sys.argv[1]
FOLDER = os.path.dirname(PROGRAM)
LOG = os.path.join(FOLDER, "orca.log")
log_lines = []
PHRASE = "qjQJ"  # letters that nothing else Orca says in the cycle holds
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*(?:voice=\w+)?\s*\{")
# A value as Orca says it when the focus arrives (the edit selects it all).
NUMBER = r"^(\d+)\.?(?: selected\.?)?$"
failures = []


def debug_terminal():
    """A terminal for Orca's debug file, read into log_lines as Orca writes."""
    master, slave = pty.openpty()
    tty.setraw(slave)

    def read():
        pending = b""
        with open(LOG, "wb") as copy:
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    return
                if not data:
                    return
                copy.write(data)
                pending += data
                *lines, pending = pending.split(b"\n")
                log_lines.extend(line.decode("utf-8", "replace") for line in lines)

    threading.Thread(target=read, daemon=True).start()
    return slave, os.ttyname(slave)


def spoken():
    return [m.group(1) for m in map(SPOKEN.search, list(log_lines)) if m]


def await_speech(pattern, since, timeout=30):
    """Index of the first utterance after `since` that matches pattern."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        said = spoken()
        for i in range(since, len(said)):
            if re.search(pattern, said[i]):
                return i
        time.sleep(0.1)
    raise RuntimeError("Orca never said %r; it said %r" % (pattern, spoken()[since:]))


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "150"] + list(keys), check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "150", text], check=True)


def focused_text(pid):
    """The text of the program's focused control, read over AT-SPI."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.get_process_id() != pid:
            continue
        stack = [app]
        while stack:
            acc = stack.pop()
            if acc is None:
                continue
            if acc.getState().contains(pyatspi.STATE_FOCUSED) and acc.getRoleName() == "text":
                text = acc.queryText()
                return text.getText(0, text.characterCount)
            stack.extend(acc.getChildAtIndex(j) for j in range(acc.childCount))
    raise RuntimeError("no focused text control")


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def main():
    slave, terminal = debug_terminal()
    orca = subprocess.Popen(
        ["orca", "--replace", "--disable", "speech", "--disable", "braille",
         "--disable", "braille-monitor", "--user-prefs", os.path.join(FOLDER, "orca-prefs"),
         "--debug-file", terminal],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    while not any("SETTINGS MANAGER: Runtime settings set" in line for line in list(log_lines)):
        if time.time() > deadline or orca.poll() is not None:
            sys.exit("Orca did not start")
        time.sleep(0.2)

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               SDL_AUDIODRIVER="dummy")
    proc = subprocess.Popen([PROGRAM], env=env, cwd=FOLDER)
    try:
        at = await_speech(r"^Ключ push button", 0, timeout=60)

        # The pass phrase: typed, one character deleted, in two fields; a new
        # one is typed the same way a second time into the cleared dialog.
        key("space")
        start = await_speech(r"^Часть 1 парольной фразы", at)
        at = start
        for repeat in (False, True):
            if repeat:
                at = await_speech(r"^Повтор парольной фразы dialog", at)
                at = await_speech(r"^Часть 1 парольной фразы", at)
            type_text(PHRASE)
            key("BackSpace")
            key("Tab")
            at = await_speech(r"^Часть 2 парольной фразы", at)
            type_text(PHRASE)
            key(*["Tab"] * 6)
            at = await_speech(r"^OK push button", at)
            key("Return")
        at = await_speech(r"^Создание ключевого файла dialog", at)
        said = spoken()[start:at]
        leaked = [s for s in said if any(c in s for c in PHRASE)]
        check(not leaked, "no character of the pass phrase is spoken (%r)" % leaked)
        check(sum(s == "*" for s in said) >= len(PHRASE),
              "typing in a masked field echoes the mask")

        # The scheme list: its value on arrival, a change by the arrow key.
        key("Tab")
        at = await_speech(r"^Схема combo box", at)
        check(await_speech(r"^Простая\.?$", at, timeout=5) is not None, "the scheme is spoken")
        key("Down")
        at = await_speech(r"^Улучшенная\.?$", at + 1)
        print("ok    a scheme changed by the arrow key is spoken")

        # A preset rewrites the key count twice a second: heard once, whole.
        key("Tab")
        at = await_speech(r"^Количество ключей", at)
        time.sleep(3)
        numbers = [s for s in spoken()[at:] if re.fullmatch(NUMBER, s)]
        check(len(numbers) == 1, "the timer's rewrites are not spoken (%r)" % numbers)
        # 10 to 25: the scheme's first tick may still be due; a cut one is 1 or 2.
        check(bool(numbers) and 10 <= int(re.fullmatch(NUMBER, numbers[0]).group(1)) <= 25,
              "the key count is spoken whole (%r)" % numbers[:1])

        # Leaving it chose the manual scheme: the size stays, and is read whole.
        key("Tab")
        at = await_speech(r"^Размер ключевого файла", at)
        size = focused_text(proc.pid)
        value = await_speech(NUMBER, at, timeout=5)
        check(re.fullmatch(NUMBER, spoken()[value]).group(1) == size,
              "the size is spoken whole (%r, shown %r)" % (spoken()[value], size))

        # A value out of range is forced to the bound, and that is said.
        key("Tab")
        at = await_speech(r"^% включенных битов", at)
        key("ctrl+a")
        type_text("95")
        key("Tab")
        at = await_speech(r"установлено 90", at)
        print("ok    a value forced to its bound is announced")

        # Create the key, load it, and open Encrypt's file chooser: it says
        # what it is for, not only "Открыть".
        key("Tab")  # round to the list, and back from it to the button
        at = await_speech(r"^Схема combo box", at)
        key("shift+Tab")
        at = await_speech(r"^Создать push button", at)
        key("space")
        # The box now carries an informative text too; Orca 43 announces
        # such a box by its title only (its labels are read over AT-SPI by
        # the other check).
        at = await_speech(r"Ключевой файл успешно создан|^alert Orlo Brimvault", at, timeout=120)
        key("Return")
        at = await_speech(r"^Ключ push button", at)
        key("Return")
        at = await_speech(r"^Часть 1 парольной фразы", at)
        key(*["Tab"] * 7)
        at = await_speech(r"^OK push button", at)
        key("Return")
        at = await_speech(r"Ключевой файл загружен|^OK push button", at + 1)
        key("Return")
        at = await_speech(r"^Ключ push button", at)
        key("Tab")
        at = await_speech(r"^Шифровка push button", at)
        key("space")
        await_speech(r"Выберите файл для шифровки", at)
        print("ok    the open dialog of Encrypt says what it is for")
        key("Escape")
    except RuntimeError as error:
        failures.append(str(error))
    finally:
        proc.terminate()
        proc.wait(timeout=10)
        orca.terminate()
        try:
            orca.wait(timeout=10)
        except subprocess.TimeoutExpired:
            orca.kill()

    print("\nOrca said:\n  " + "\n  ".join(spoken()))
    if failures:
        print("\nFAILED:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("\nOK: Orca spoke no pass-phrase character, no flood, the scheme and whole values,"
          " and the open dialog's purpose")


main()
