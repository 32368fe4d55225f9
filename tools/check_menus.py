#!/usr/bin/env python3
"""Checks the file managers' context-menu entries, which desktop-file-validate
does not read (Dolphin's service menu is of KDE's own type "Service", a Nemo
action has its own group): the key-file syntax, the keys each file manager
needs, and that every action calls the program with --encrypt or --decrypt
and the chosen files, as the menu entry's own actions do.

    tools/check_menus.py DESKTOP_ENTRY SERVICE_MENU NEMO_ACTION...
"""
import re
import sys

PROGRAM = "OrloBrimvault"
ICON = "example.orlobrimvault.OrloBrimvault"
KEY = re.compile(r"^([A-Za-z0-9-]+)(\[[A-Za-z_@.]+\])?$")
failures = []


def fail(path, why):
    failures.append(f"{path}: {why}")


def read(path):
    """The groups of a key file, each a dict; duplicate groups or keys,
    lines outside a group and malformed keys are failures."""
    groups, current = {}, None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().splitlines(), 1):
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("["):
                if not line.endswith("]"):
                    fail(path, f"line {number}: a group header without ']'")
                    continue
                name = line[1:-1]
                if name in groups:
                    fail(path, f"line {number}: group [{name}] twice")
                current = groups.setdefault(name, {})
                continue
            if current is None:
                fail(path, f"line {number}: a key before the first group")
                continue
            key, sep, value = line.partition("=")
            key = key.strip()
            if not sep or not KEY.match(key):
                fail(path, f"line {number}: not a key=value line")
                continue
            if key in current:
                fail(path, f"line {number}: key {key} twice")
            current[key] = value.strip()
    return groups


def expect(path, group, key, value):
    got = group.get(key)
    if got != value:
        fail(path, f"{key}={got!r}, expected {value!r}")


def check_actions(path, groups, entry_group):
    """Both actions, encrypt and decrypt, in Desktop Action groups."""
    entry = groups.get(entry_group, {})
    expect(path, entry, "Actions", "encrypt;decrypt;")
    for action, name in (("encrypt", "Зашифровать"), ("decrypt", "Дешифровать")):
        group = groups.get(f"Desktop Action {action}")
        if group is None:
            fail(path, f"no [Desktop Action {action}]")
            continue
        expect(path, group, "Exec", f"{PROGRAM} --{action} %F")
        expect(path, group, "Name[ru]", name)
        if not group.get("Name"):
            fail(path, f"[Desktop Action {action}] has no Name")


def check_desktop_entry(path):
    groups = read(path)
    entry = groups.get("Desktop Entry", {})
    expect(path, entry, "Exec", f"{PROGRAM} %F")
    expect(path, entry, "MimeType", "application/octet-stream;")
    expect(path, entry, "StartupWMClass", "Orlo Brimvault")
    check_actions(path, groups, "Desktop Entry")


def check_service_menu(path):
    groups = read(path)
    entry = groups.get("Desktop Entry", {})
    expect(path, entry, "Type", "Service")
    expect(path, entry, "MimeType", "application/octet-stream;")
    expect(path, entry, "Icon", ICON)
    check_actions(path, groups, "Desktop Entry")


def check_nemo_action(path):
    groups = read(path)
    if list(groups) != ["Nemo Action"]:
        fail(path, "one group, [Nemo Action], expected")
    action = groups.get("Nemo Action", {})
    match = re.search(r"\.(encrypt|decrypt)\.nemo_action$", path)
    if not match:
        fail(path, "the file name says neither encrypt nor decrypt")
        return
    verb = match.group(1)
    expect(path, action, "Exec", f"{PROGRAM} --{verb} %F")
    expect(path, action, "Name[ru]", {"encrypt": "Зашифровать", "decrypt": "Дешифровать"}[verb])
    expect(path, action, "Icon-Name", ICON)
    expect(path, action, "Selection", "NotNone")
    expect(path, action, "Extensions", "nodirs;")
    for key in ("Name", "Comment"):
        if not action.get(key):
            fail(path, f"no {key}")


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    check_desktop_entry(argv[1])
    check_service_menu(argv[2])
    for path in argv[3:]:
        check_nemo_action(path)
    for failure in failures:
        print(f"menus: {failure}", file=sys.stderr)
    if not failures:
        print(f"menus: {len(argv) - 1} files call {PROGRAM} --encrypt/--decrypt %F")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
