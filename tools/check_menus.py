#!/usr/bin/env python3
"""Checks what desktop-file-validate does not: the file managers' context
menus (Dolphin's service menu is of KDE's own type "Service", a Nemo action
has its own group, the file-manager actions that PCManFM-Qt and Caja read
are of types "Action" and "Menu") and the MIME package that gives encrypted
files a type of their own. For each: the syntax, the keys its reader needs,
that every action calls the program with --encrypt or --decrypt and the
chosen files, as the menu entry's own actions do, and that "Зашифровать"
comes before "Дешифровать" wherever the order is ours to set. The menu entry
must claim only the program's own type: application/octet-stream would make
it the opener of every file nobody else claims.

    tools/check_menus.py FILE...    (each file's kind is told by its ending or its Type)
"""
import os
import re
import sys
from xml.etree import ElementTree

PROGRAM = "OrloBrimvault"
ICON = "example.orlobrimvault.OrloBrimvault"
MIME_TYPE = "application/x-orlobrimvault-encrypted"
MIME = "{http://www.freedesktop.org/standards/shared-mime-info}"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
VERBS = ("encrypt", "decrypt")  # in the order every menu shows them
NAMES = {"encrypt": "Зашифровать", "decrypt": "Дешифровать"}
KEY = re.compile(r"^([A-Za-z0-9-]+)(\[[A-Za-z_@.]+\])?$")
VERB = re.compile(r"\.(encrypt|decrypt)\.(nemo_action|desktop)$")
# The kind of a key file that ends in .desktop, by its Type.
KINDS = {"Application": "menu entry", "Service": "service menu",
         "Action": "file-manager action", "Menu": "file-manager menu"}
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


def verb_of(path):
    """encrypt or decrypt, as the file's name says."""
    match = VERB.search(path)
    if not match:
        fail(path, "the file name says neither encrypt nor decrypt")
        return None
    return match.group(1)


def check_actions(path, groups, sorted_by_id=False):
    """Both actions in Desktop Action groups, encrypt first; an action's id
    ends in its verb. sorted_by_id: some of the readers show them ordered by
    id, so that order must hold too."""
    ids = [i for i in groups.get("Desktop Entry", {}).get("Actions", "").split(";") if i]
    verbs = {}
    for action_id in ids:
        verb = verbs[action_id] = action_id.rpartition("-")[2]
        group = groups.get(f"Desktop Action {action_id}")
        if verb not in NAMES:
            fail(path, f"action {action_id} says neither encrypt nor decrypt")
        elif group is None:
            fail(path, f"no [Desktop Action {action_id}]")
        else:
            expect(path, group, "Exec", f"{PROGRAM} --{verb} %F")
            expect(path, group, "Name[ru]", NAMES[verb])
            if not group.get("Name"):
                fail(path, f"[Desktop Action {action_id}] has no Name")
    for shown in (ids, sorted(ids)) if sorted_by_id else (ids,):
        if [verbs[i] for i in shown] != list(VERBS):
            fail(path, f"the actions show as {shown}, not encrypt then decrypt")


def check_desktop_entry(path, groups):
    entry = groups.get("Desktop Entry", {})
    expect(path, entry, "Exec", f"{PROGRAM} %F")
    expect(path, entry, "MimeType", f"{MIME_TYPE};")
    expect(path, entry, "StartupWMClass", "Orlo Brimvault")
    check_actions(path, groups)


def check_service_menu(path, groups):
    # all/allfiles offers the menu on every file without making the program
    # any file's handler. Dolphin shows the actions as Actions= lists them
    # or, with newer KIO, ordered by id.
    entry = groups.get("Desktop Entry", {})
    expect(path, entry, "MimeType", "all/allfiles;")
    expect(path, entry, "X-KDE-Submenu", "Orlo Brimvault")
    expect(path, entry, "Icon", ICON)
    check_actions(path, groups, sorted_by_id=True)


def check_nemo_actions(paths):
    """Nemo shows its actions ordered by file name and has no submenu that a
    system-wide file could ask for: the names alone set the order."""
    verbs = []
    for path in sorted(paths, key=os.path.basename):
        groups = read(path)
        if list(groups) != ["Nemo Action"]:
            fail(path, "one group, [Nemo Action], expected")
        verb = verb_of(path)
        verbs.append(verb)
        if verb:
            check_nemo_action(path, groups.get("Nemo Action", {}), verb)
    if paths and verbs != list(VERBS):
        fail(", ".join(paths), f"by file name Nemo would show {verbs}, not {list(VERBS)}")


def check_nemo_action(path, action, verb):
    expect(path, action, "Exec", f"{PROGRAM} --{verb} %F")
    expect(path, action, "Name[ru]", NAMES[verb])
    expect(path, action, "Icon-Name", ICON)
    expect(path, action, "Selection", "NotNone")
    expect(path, action, "Extensions", "nodirs;")
    for key in ("Name", "Comment"):
        if not action.get(key):
            fail(path, f"no {key}")


def check_file_manager_action(path, groups, verb):
    """An action of the file-manager actions format: its conditions and
    command live in the profiles it lists."""
    entry = groups.get("Desktop Entry", {})
    expect(path, entry, "Name[ru]", NAMES[verb])
    expect(path, entry, "Icon", ICON)
    expect(path, entry, "TryExec", PROGRAM)
    if not entry.get("Name"):
        fail(path, "no Name")
    profiles = [p for p in entry.get("Profiles", "").split(";") if p]
    if not profiles:
        fail(path, "no Profiles")
    for profile in profiles:
        group = groups.get(f"X-Action-Profile {profile}")
        if group is None:
            fail(path, f"no [X-Action-Profile {profile}]")
            continue
        expect(path, group, "Exec", f"{PROGRAM} --{verb} %F")
        expect(path, group, "MimeTypes", "all/allfiles;")
        expect(path, group, "SelectionCount", ">0")


def check_file_manager_menu(path, groups, action_verbs):
    """The submenu named after the program; its items are ids of action
    files (their names without .desktop), shown in the order listed."""
    entry = groups.get("Desktop Entry", {})
    expect(path, entry, "Name", "Orlo Brimvault")
    expect(path, entry, "Icon", ICON)
    items = [i for i in entry.get("ItemsList", "").split(";") if i]
    unknown = [i for i in items if i not in action_verbs]
    if unknown:
        fail(path, f"ItemsList names no given action: {unknown}")
    elif [action_verbs[i] for i in items] != list(VERBS):
        fail(path, f"ItemsList shows {[action_verbs[i] for i in items]}, not {list(VERBS)}")


def check_mime_package(path):
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        fail(path, f"not well-formed XML: {error}")
        return
    if root.tag != MIME + "mime-info":
        fail(path, f"root <{root.tag}>, expected shared-mime-info's <mime-info>")
    types = root.findall(MIME + "mime-type")
    if [t.get("type") for t in types] != [MIME_TYPE]:
        fail(path, f"declares {[t.get('type') for t in types]}, expected [{MIME_TYPE!r}]")
        return
    declared = types[0]
    globs = [g.get("pattern") for g in declared.findall(MIME + "glob")]
    if globs != ["*.enc"]:
        fail(path, f"globs {globs}, expected ['*.enc']")
    parents = [p.get("type") for p in declared.findall(MIME + "sub-class-of")]
    if parents != ["application/octet-stream"]:
        fail(path, f"sub-class of {parents}, expected ['application/octet-stream']")
    comments = {c.get(XML_LANG): (c.text or "").strip()
                for c in declared.findall(MIME + "comment")}
    for lang in (None, "ru"):
        if not comments.get(lang):
            fail(path, f"no comment{'' if lang is None else f' in {lang}'}")


def main(argv):
    paths = argv[1:]
    if not paths:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    kinds = {kind: [] for kind in ("Nemo action", "MIME package", *KINDS.values())}
    keyfiles = {}
    for path in paths:
        if path.endswith(".nemo_action"):
            kinds["Nemo action"].append(path)
        elif path.endswith(".xml"):
            kinds["MIME package"].append(path)
        else:
            keyfiles[path] = groups = read(path)
            if list(groups)[:1] != ["Desktop Entry"]:
                fail(path, "[Desktop Entry] is not the first group")
            kind = KINDS.get(groups.get("Desktop Entry", {}).get("Type"))
            if kind is None:
                fail(path, f"Type is none of {', '.join(KINDS)}")
            else:
                kinds[kind].append(path)
    for kind, found in kinds.items():
        if not found:
            fail("arguments", f"no {kind} given")

    for path in kinds["menu entry"]:
        check_desktop_entry(path, keyfiles[path])
    for path in kinds["service menu"]:
        check_service_menu(path, keyfiles[path])
    check_nemo_actions(kinds["Nemo action"])
    for path in kinds["MIME package"]:
        check_mime_package(path)
    action_verbs = {}
    for path in kinds["file-manager action"]:
        verb = verb_of(path)
        if verb:
            check_file_manager_action(path, keyfiles[path], verb)
            action_verbs[os.path.basename(path)[:-len(".desktop")]] = verb
    for path in kinds["file-manager menu"]:
        check_file_manager_menu(path, keyfiles[path], action_verbs)

    for failure in failures:
        print(f"menus: {failure}", file=sys.stderr)
    if not failures:
        print(f"menus: {len(paths)} files: every menu calls {PROGRAM} --encrypt/--decrypt %F,"
              f" encrypt first; the menu entry opens {MIME_TYPE} (*.enc) alone")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
