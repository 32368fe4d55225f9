#!/usr/bin/python3
"""Reads Orlo Brimvault as a screen reader does, over AT-SPI, and drives it
with the keyboard alone (XTEST key presses, no mouse): create a key, load
it, encrypt a file, decrypt it, open the About box. Prints what each window
shows to assistive technology and fails when a control that Tab can reach
has no name, or a step cannot be done by keyboard.

Run by tools/a11y_check.sh, inside an X server and a D-Bus session."""

import os
import subprocess
import sys
import threading
import time

import pyatspi

PROGRAM = sys.argv[1]
FOLDER = os.path.dirname(PROGRAM)
failures = []


def node_list(root, showing_only=False):
    """Every node under root, depth first, with its depth; with showing_only,
    only what is on the screen (a closed drop-down's list is not)."""
    out = []

    def walk(acc, depth):
        if acc is None:
            return
        if showing_only and depth > 0 and not states(acc).contains(pyatspi.STATE_SHOWING):
            return
        out.append((acc, depth))
        for i in range(acc.childCount):
            try:
                walk(acc.getChildAtIndex(i), depth + 1)
            except Exception:  # a child gone while reading
                pass

    walk(root, 0)
    return out


def states(acc):
    s = acc.getState()
    return s


def find_app(pid, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    sys.exit("the program did not appear on the accessibility bus")


def window(app, name, timeout=30, role=None):
    """The showing top-level window of app with this name (and role)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is None:
                continue
            if w.name == name and (role is None or w.getRoleName() == role) and \
                    states(w).contains(pyatspi.STATE_SHOWING):
                return w
        time.sleep(0.1)
    raise RuntimeError("no window %r appeared" % name)


def gone(app, name, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if not any(w is not None and w.name == name and states(w).contains(pyatspi.STATE_SHOWING)
                   for w in (app.getChildAtIndex(i) for i in range(app.childCount))):
            return
        time.sleep(0.1)
    raise RuntimeError("window %r stayed open" % name)


def focused(win, timeout=10):
    """The control of win that has the keyboard focus."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = [acc for acc, _ in node_list(win, showing_only=True)[1:]
                 if states(acc).contains(pyatspi.STATE_FOCUSED) and
                 states(acc).contains(pyatspi.STATE_FOCUSABLE)]
        if found:
            return found[-1]  # the innermost
        time.sleep(0.1)
    raise RuntimeError("nothing has the focus in %r" % win.name)


def expect_focus(win, role, name):
    acc = focused(win)
    got = (acc.getRoleName(), acc.name)
    if got != (role, name):
        raise RuntimeError("focus in %r is on %s %r, expected %s %r" % (win.name, got[0], got[1], role, name))
    print("  focus: %s %r" % got)


def report(win, strict=True, max_depth=None):
    """Prints the window's tree; checks that every focusable, showing control is named."""
    print("\n%s %r" % (win.getRoleName(), win.name))
    focusable = 0
    for acc, depth in node_list(win, showing_only=True)[1:]:
        if max_depth is not None and depth > max_depth:
            continue
        st = states(acc)
        can_focus = st.contains(pyatspi.STATE_FOCUSABLE)
        line = "  %s%-12s %-32r" % ("  " * (depth - 1), acc.getRoleName(), acc.name)
        if acc.description:
            line += " description=%r" % acc.description
        labelled = [r.getTarget(0).name for r in acc.getRelationSet()
                    if r.getRelationType() == pyatspi.RELATION_LABELLED_BY and r.getNTargets()]
        if labelled:
            line += " labelled-by=%r" % labelled[0]
        if can_focus:
            focusable += 1
            line += "  [focusable]"
            if not acc.name.strip():
                line += "  <-- NO NAME"
                if strict:
                    failures.append("%s: unnamed %s" % (win.name, acc.getRoleName()))
        print(line)
    print("  %d focusable controls" % focusable)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), check=True)
    time.sleep(0.3)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
    time.sleep(0.3)


def message(app, text):
    """A message box: says its text, and so does the button with the focus
    (read with the focus by a screen reader that missed the box); Enter
    closes it."""
    box = window(app, "Orlo Brimvault", role="alert")
    texts = [acc.name for acc, _ in node_list(box)]
    print("\nmessage box %r says %r" % (box.name, [t for t in texts if t and t != box.name]))
    if text not in texts:
        failures.append("message box does not say %r" % text)
    expect_focus(box, "push button", "OK")
    button = focused(box)
    if not button.description.startswith(text):
        failures.append("the box's focused button does not carry %r (%r)"
                        % (text, button.description))
    key("Return")
    gone(app, "Orlo Brimvault")


def quiet_progress(app, encrypt):
    """Runs long work while a registered listener counts the events the
    program sends; the progress window may change what a screen reader sees
    at most once a second."""
    listener = subprocess.Popen(
        [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "a11y_events.py")],
        stdout=subprocess.PIPE, text=True)
    try:
        if listener.stdout.readline().strip() != "listening":
            raise RuntimeError("the event listener did not start")
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(listener.stdout), daemon=True)
        reader.start()
        encrypt()
        name = window(app, "Шифровка файла", role="dialog").name
        shown = time.monotonic()
        gone(app, "Шифровка файла", timeout=600)
        hidden = time.monotonic()
        print("\nprogress window %r showed %.1f s" % (name, hidden - shown))
    finally:
        listener.kill()
        listener.wait()
    # The window's own first second (its coming) and its going are left out.
    times = [float(line.split("\t")[0]) for line in list(lines)]
    times = [t for t in times if shown + 1 <= t <= hidden - 0.5]
    seconds = hidden - 0.5 - (shown + 1)
    if seconds < 3:
        raise RuntimeError("the progress window showed too briefly to measure (%.1f s)"
                           % (hidden - shown))
    bursts = []  # the moments of change: events closer than 0.4 s are one
    for t in times:
        if not bursts or t - bursts[-1][-1] > 0.4:
            bursts.append([t])
        else:
            bursts[-1].append(t)
    rate = len(times) / seconds
    # Between the first moment and the last, so that where the measure
    # starts and ends does not count a moment more or less.
    span = bursts[-1][0] - bursts[0][0] if len(bursts) > 1 else seconds
    changes = (len(bursts) - 1) / span if len(bursts) > 1 else 0
    print("  %d events in %.1f s (%.1f a second), in %d moments of change (%.2f a second)"
          % (len(times), seconds, rate, len(bursts), changes))
    if changes > 1.1 or rate > 6:
        failures.append("the progress window floods the accessibility bus: %.1f events and"
                        " %.2f moments of change a second" % (rate, changes))


def file_dialog(app, path, show=False):
    """Qt's file chooser, by keyboard: the name field has the focus; type, Enter."""
    deadline = time.time() + 30
    dialog = None
    while dialog is None and time.time() < deadline:
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and w.getRoleName() == "dialog" and \
                    states(w).contains(pyatspi.STATE_SHOWING) and w.name:
                dialog = w
        time.sleep(0.1)
    if dialog is None:
        raise RuntimeError("no file dialog")
    name = dialog.name
    if show:  # Qt's own chooser: shown for the record, its names are Qt's
        report(dialog, strict=False, max_depth=1)
    else:
        print("\nfile dialog %r" % name)
    field = focused(dialog)
    if field.getRoleName() != "text":
        raise RuntimeError("file dialog %r opens on %s %r, not its name field"
                           % (name, field.getRoleName(), field.name))
    if path is not None:
        key("ctrl+a")
        type_text(path)
    key("Return")
    for _ in range(3):  # a completion popup may take the first Enter
        try:
            gone(app, name, timeout=3)
            return
        except RuntimeError:
            key("Return")
    raise RuntimeError("file dialog %r stayed open" % name)


def main():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               SDL_AUDIODRIVER="dummy")
    proc = subprocess.Popen([PROGRAM], env=env, cwd=FOLDER)
    try:
        app = find_app(proc.pid)
        main_window = window(app, "Orlo Brimvault 1.0")
        report(main_window)
        expect_focus(main_window, "push button", "Ключ")

        # Create a key: Space on "Ключ", the phrase typed (twice), Tab to "OK", Enter.
        key("space")
        form2 = window(app, "Парольная фраза")
        report(form2)
        expect_focus(form2, "password text", "Часть 1 парольной фразы")
        type_text("one")
        key("Tab")
        type_text("two")
        key(*["Tab"] * 6)
        expect_focus(form2, "push button", "OK")
        key("Return")
        # The new phrase typed again, into the cleared dialog.
        form2 = window(app, "Повтор парольной фразы")
        expect_focus(form2, "password text", "Часть 1 парольной фразы")
        type_text("one")
        key("Tab")
        type_text("two")
        key(*["Tab"] * 6)
        expect_focus(form2, "push button", "OK")
        key("Return")
        form3 = window(app, "Создание ключевого файла")
        report(form3)
        expect_focus(form3, "push button", "Создать")
        key("space")
        message(app, "Ключевой файл успешно создан!")
        expect_focus(main_window, "push button", "Ключ")

        # Load it: the dialog opens on part 1 and still holds the phrase.
        key("Return")
        form2 = window(app, "Парольная фраза")
        expect_focus(form2, "password text", "Часть 1 парольной фразы")
        key(*["Tab"] * 7)
        key("Return")
        message(app, "Ключевой файл загружен!")
        print("\nafter the key is loaded:")
        report(main_window)

        # Encrypt and decrypt a file through Qt's file choosers.
        plain = os.path.join(FOLDER, "note.txt")
        with open(plain, "wb") as f:
            f.write("Только клавиатура.\n".encode())
        key("Tab")
        expect_focus(main_window, "push button", "Шифровка")
        key("space")
        file_dialog(app, plain, show=True)
        file_dialog(app, plain + ".enc")
        message(app, "Файл зашифрован")
        os.rename(plain, plain + ".orig")
        key("Tab")
        expect_focus(main_window, "push button", "Дешифровка")
        key("space")
        file_dialog(app, plain + ".enc")
        file_dialog(app, None)  # offered: the recorded path of the plain file
        message(app, "Файл успешно дешифрован")
        if open(plain, "rb").read() != open(plain + ".orig", "rb").read():
            failures.append("the decrypted file differs from the plain one")

        # Long work: its progress window is quiet on the bus.
        big = os.path.join(FOLDER, "big")
        with open(big, "wb") as f:
            f.truncate(2 << 30)
        key("shift+Tab")
        expect_focus(main_window, "push button", "Шифровка")

        def encrypt_big():
            key("space")
            file_dialog(app, big)
            file_dialog(app, big + ".enc")

        quiet_progress(app, encrypt_big)
        message(app, "Файл зашифрован")
        os.remove(big + ".enc")
        key("Tab")
        expect_focus(main_window, "push button", "Дешифровка")

        # The About box: starts on "OK", Tab reaches the link, Enter closes.
        key("Tab")
        expect_focus(main_window, "push button", "Справка")
        key("space")
        about = window(app, "О программе")
        report(about)
        expect_focus(about, "push button", "OK")
        key("Tab")
        expect_focus(about, "link", "orlobrimvault.example")
        key("shift+Tab")
        key("Return")
        gone(app, "О программе")
        expect_focus(main_window, "push button", "Справка")
    except RuntimeError as error:
        failures.append(str(error))
    finally:
        proc.terminate()
        proc.wait(timeout=10)

    if failures:
        print("\nFAILED:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("\nOK: every control Tab reaches is named; the cycle ran by keyboard alone")


main()
