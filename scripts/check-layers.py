#!/usr/bin/env python3
"""Checks that the application's folders include one another only downwards.

Floors, from the ground up: model, engines, worker, session, state, actions,
views and dialogs (side by side), shell. An include may point to its own floor
or a lower one. The engines' sub-folders never include each other, views and
dialogs never include each other, and nothing below views includes Qt.
Prints every offending include and exits 1 when there is one.
"""
import pathlib
import re
import sys

FLOORS = {
    "model": 0, "engines": 1, "worker": 2, "session": 3, "state": 4,
    "actions": 5, "views": 6, "dialogs": 6, "shell": 7,
}
QT_FREE_BELOW = FLOORS["views"]
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def folder_of(path: str):
    """(floor name, sub-folder) of an app-relative path such as engines/sqlite/x.h."""
    parts = path.split("/")
    return parts[0], parts[1] if len(parts) > 2 else ""


def offences(src: pathlib.Path):
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp") or file.parent == src:
            continue
        rel = file.relative_to(src).as_posix()
        floor, sub = folder_of(rel)
        if floor not in FLOORS:
            yield f"{rel}: folder '{floor}' has no floor"
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            where = f"{rel}:{number}: includes {target}"
            if target.startswith(("Q", "qt")) and FLOORS[floor] < QT_FREE_BELOW:
                yield f"{where}: Qt below the window"
                continue
            target_floor, target_sub = folder_of(target)
            if target_floor not in FLOORS:
                continue  # a library or the standard library
            if FLOORS[target_floor] > FLOORS[floor]:
                yield f"{where}: points to a higher floor"
            elif floor == target_floor == "engines" and sub != target_sub:
                yield f"{where}: one engine includes another"
            elif FLOORS[floor] == FLOORS[target_floor] and floor != target_floor:
                yield f"{where}: {floor} and {target_floor} stand side by side"


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "apps/db-client/src")
    found = list(offences(src))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
