#!/usr/bin/python3
"""Drives Orlo Brimvault by keyboard under the Orca screen reader and checks
what Orca says, read from its debug log (each "SPEECH OUTPUT" entry is what
Orca hands to the synthesizer; a text with line breaks goes on over lines
indented by Orca). Orca writes its debug file block by block; given a
terminal instead, it writes each line as it happens. Every wait is for an
utterance, not a time, except the one that watches for a flood.

Run by tools/orca_check.sh, inside an X server and a D-Bus session of its
own. ORCA_CHECK_LOG=FILE keeps Orca's whole debug log there."""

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
LOG = os.environ.get("ORCA_CHECK_LOG") or os.path.join(FOLDER, "orca.log")
PHRASE = "qjQJ"  # letters that nothing else Orca says in the cycle holds
# An entry starts with Orca's timestamp; a line of a longer text goes on
# under it, indented by as many spaces as the timestamp takes.
CONTINUED = " " * 18
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*(?:voice=\w+)?\s*\{", re.S)
# A value as Orca says it when the focus arrives (the edit selects it all).
NUMBER = r"^(\d+)\.?(?: selected\.?)?$"
# What Orca says of a text field it finds empty.
BLANK = r"^(blank|пусто\w*)\.?$"
failures = []


class OrcaLog:
    """Orca's debug entries as it writes them, continuation lines joined,
    and what it spoke, in order."""

    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []  # complete but for the last one
        self._said = []
        self._parsed = 0  # entries read for speech so far

    def add(self, lines):
        with self._lock:
            for line in lines:
                if line.startswith(CONTINUED) and self._entries:
                    self._entries[-1] += "\n" + line[len(CONTINUED):]
                else:
                    self._entries.append(line)

    def contains(self, text):
        with self._lock:
            return any(text in entry for entry in self._entries)

    def spoken(self):
        with self._lock:
            # The last entry may still grow by a continuation line.
            for entry in self._entries[self._parsed:-1]:
                match = SPOKEN.search(entry)
                if match:
                    self._said.append(match.group(1))
            self._parsed = max(self._parsed, len(self._entries) - 1)
            return list(self._said)


orca_log = OrcaLog()


def debug_terminal():
    """A terminal for Orca's debug file, read into orca_log as Orca writes."""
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
                copy.flush()
                pending += data
                *lines, pending = pending.split(b"\n")
                orca_log.add(line.decode("utf-8", "replace") for line in lines)

    threading.Thread(target=read, daemon=True).start()
    return slave, os.ttyname(slave)


def spoken():
    return orca_log.spoken()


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


def type_text(text, delay=150):
    subprocess.run(["xdotool", "type", "--delay", str(delay), text], check=True)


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


def start_orca():
    """Orca, speaking into its debug log only. Its launcher refuses to start
    beside another Orca of the same user (on another display, say) unless
    told to end it; this one shares nothing with another Orca (its own
    display, buses and settings), so the launcher's check is skipped
    rather than the other Orca ended."""
    slave, terminal = debug_terminal()
    launcher = (
        "import sys\n"
        "path = '/usr/bin/orca'\n"
        "orca = {'__name__': 'orca_check', '__file__': path}\n"
        "exec(compile(open(path).read(), path, 'exec'), orca)\n"
        "orca['otherOrcas'] = lambda: []\n"
        "sys.argv[0] = path\n"
        "sys.exit(orca['main']())\n")
    orca = subprocess.Popen(
        ["/usr/bin/python3", "-c", launcher, "--disable", "speech", "--disable", "braille",
         "--disable", "braille-monitor", "--user-prefs", os.path.join(FOLDER, "orca-prefs"),
         "--debug-file", terminal],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    while not orca_log.contains("SETTINGS MANAGER: Runtime settings set"):
        if time.time() > deadline or orca.poll() is not None:
            sys.exit("Orca did not start")
        time.sleep(0.2)
    return orca


def choose_file(at, path):
    """In a file dialog that has just come: its name field, the path, Enter."""
    key("ctrl+a")
    type_text(path, delay=40)
    key("Return")


def busy_machine():
    """One busy loop per processor, as a build on the same machine."""
    return [subprocess.Popen(["/usr/bin/python3", "-c", "while True: pass"])
            for _ in range(os.cpu_count() or 1)]


def main():
    orca = start_orca()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               SDL_AUDIODRIVER="dummy")
    proc = subprocess.Popen([PROGRAM], env=env, cwd=FOLDER)
    load = []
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
            if not repeat:
                # The caret moved in the hidden text: never "blank"; "where
                # am I" names the field.
                moved = len(spoken())
                key("Left", "Home", "End")
                key("KP_Enter")
                at = await_speech(r"^Часть 1 парольной фразы", moved)
                blank = [s for s in spoken()[moved:] if re.search(BLANK, s)]
                check(not blank, "a caret moving in a hidden field is not heard as blank (%r)"
                      % blank)
                print("ok    \"where am I\" names the hidden field")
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

        # A preset rewrites the key count twice a second: heard once, whole,
        # and once only as the focus arrives.
        entered = len(spoken())
        key("Tab")
        at = await_speech(r"^Количество ключей", at)
        time.sleep(3)
        numbers = [s for s in spoken()[entered:] if re.search(r"^\d+", s)]
        check(len(numbers) == 1, "the key count is read once (%r)" % numbers)
        # 10 to 25: the scheme's first tick may still be due; a cut one is 1 or 2.
        whole = [re.fullmatch(NUMBER, s) for s in numbers[:1]]
        check(bool(whole) and whole[0] is not None and 10 <= int(whole[0].group(1)) <= 25,
              "the key count is spoken whole (%r)" % numbers[:1])

        # Leaving it chose the manual scheme: the size stays, and is read
        # whole, once.
        entered = len(spoken())
        key("Tab")
        at = await_speech(r"^Размер ключевого файла", at)
        size = focused_text(proc.pid)
        value = await_speech(NUMBER, at, timeout=5)
        check(re.fullmatch(NUMBER, spoken()[value]).group(1) == size,
              "the size is spoken whole (%r, shown %r)" % (spoken()[value], size))
        numbers = [s for s in spoken()[entered:] if re.search(r"^\d+", s)]
        check(len(numbers) == 1, "the size is read once (%r)" % numbers)

        # A value out of range is forced to the bound, and that is said.
        key("Tab")
        at = await_speech(r"^% включенных битов", at)
        key("ctrl+a")
        type_text("95")
        key("Tab")
        at = await_speech(r"установлено 90", at)
        print("ok    a value forced to its bound is announced")

        # Create the key and load it: each box is heard with its text.
        key("Tab")  # round to the list, and back from it to the button
        at = await_speech(r"^Схема combo box", at)
        key("shift+Tab")
        at = await_speech(r"^Создать push button", at)
        key("space")
        at = await_speech(r"Ключевой файл успешно создан", at, timeout=120)
        print("ok    the creation's box is heard with its text")
        key("Return")
        at = await_speech(r"^Ключ push button", at)
        key("Return")
        at = await_speech(r"^Часть 1 парольной фразы", at)
        key(*["Tab"] * 7)
        at = await_speech(r"^OK push button", at)
        key("Return")
        at = await_speech(r"Ключевой файл загружен!", at + 1)
        print("ok    the loading's box is heard with its text")
        key("Return")
        at = await_speech(r"^Ключ push button", at)

        # The context menu, opened from the keyboard, says what it is.
        key("Menu")
        at = await_speech(r"^Резервная копия и папка ключа (popup )?menu", at)
        print("ok    the context menu is announced as a menu")
        key("Escape")
        at = await_speech(r"^Ключ push button", at)

        # Encrypt through both file dialogs: the open dialog says what it is
        # for, not only "Открыть"; the box after them is heard with its text.
        plain = os.path.join(FOLDER, "note.txt")
        with open(plain, "wb") as f:
            f.write("Только клавиатура.\n".encode())
        key("Tab")
        at = await_speech(r"^Шифровка push button", at)
        key("space")
        at = await_speech(r"Выберите файл для шифровки", at)
        print("ok    the open dialog of Encrypt says what it is for")
        choose_file(at, plain)
        at = await_speech(r"dialog", at + 1)
        choose_file(at, plain + ".enc")
        at = await_speech(r"Файл зашифрован", at + 1)
        print("ok    the box after the file dialogs is heard with its text")
        key("Return")
        at = await_speech(r"^Шифровка push button", at)

        # A long encryption on a busy machine: the progress window's start
        # and quarters are heard in order while it runs, then the result.
        big = os.path.join(FOLDER, "big")
        with open(big, "wb") as f:
            f.truncate(2 << 30)
        key("space")
        at = await_speech(r"Выберите файл для шифровки", at)
        choose_file(at, big)
        at = await_speech(r"dialog", at + 1)
        load = busy_machine()
        choose_file(at, big + ".enc")
        at = await_speech(r"^Шифровка файла(: big| dialog)", at + 1, timeout=60)
        # The window shows after a moment; a quarter passed before it opened
        # is told by the bar's value read with it, not by a notice.
        shown = 0
        try:
            opened = await_speech(r"^\d+ percent\.$", at + 1, timeout=5)
            if opened <= at + 6:
                shown = int(spoken()[opened].split()[0])
        except RuntimeError:
            pass  # no value read with the window: every quarter is awaited
        for quarter in (q for q in (25, 50, 75) if q > shown):
            at = await_speech(r"Выполнено %d%%: " % quarter, at + 1, timeout=300)
            print("ok    heard during the work: %s" % spoken()[at])
        at = await_speech(r"Файл зашифрован", at + 1, timeout=300)
        print("ok    the box after long work is heard with its text")
        key("Return")
    except RuntimeError as error:
        failures.append(str(error))
    finally:
        for busy in load:
            busy.kill()
        proc.terminate()
        proc.wait(timeout=30)
        orca.terminate()
        try:
            orca.wait(timeout=10)
        except subprocess.TimeoutExpired:
            orca.kill()

    print("\nOrca said:\n  " + "\n  ".join(s.replace("\n", "\n    ") for s in spoken()))
    if failures:
        print("\nFAILED:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("\nOK: Orca spoke no pass-phrase character, no flood, the scheme and whole values,"
          " the menu, the file dialogs' purpose, every box's text, and long work's quarters")


main()
