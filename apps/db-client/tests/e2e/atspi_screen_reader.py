#!/usr/bin/python3
"""Reads the running program's window through AT-SPI, the way a screen reader on a Linux
desktop does, and activates a tab through it.

Run inside a session bus:  dbus-run-session -- /usr/bin/python3 atspi_screen_reader.py DB_CLIENT
It starts its own Xvfb and the program; exit status 0 when every check holds."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi


def start_xvfb():
    for n in range(120, 160):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            server = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(200):
                if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                    return server, f":{n}"
                time.sleep(0.05)
            server.kill()
    raise SystemExit("no display for Xvfb")


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find_app(name_part, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and name_part in (app.name or ""):
                return app
        time.sleep(0.2)
    return None


def nodes(app):
    return list(walk(app))


def check(condition, message, failures):
    print(("ok   " if condition else "FAIL ") + message)
    if not condition:
        failures.append(message)


def main():
    binary = sys.argv[1]
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("QT_QPA_PLATFORM", None)
    with tempfile.TemporaryDirectory() as home:
        env["XDG_DATA_HOME"] = home
        program = subprocess.Popen([binary], env=env)
        failures = []
        try:
            app = find_app("db-client", 20)
            check(app is not None, "the program is on the accessibility bus", failures)
            if app is None:
                return 1
            deadline = time.time() + 20
            found = {}
            while time.time() < deadline:
                found = {}
                for node in nodes(app):
                    found.setdefault(node.name or "", []).append(node)
                if "Run query" in found and "SQL query" in found:
                    break
                time.sleep(0.3)
            check("Database Client" in found, "the window is named Database Client", failures)
            check("Run query" in found, "finds the Run query button", failures)
            check("SQL query" in found, "finds the SQL query editor", failures)
            for name in ("Sample · chinook", "Analytics · prod", "Shop · staging"):
                check(name in found, f"finds the connection {name}", failures)

            tabs = [n for n in found.get("Data", []) if n.getRole() == pyatspi.ROLE_PAGE_TAB]
            check(len(tabs) == 1, "finds the Data tab", failures)
            if tabs:
                action = tabs[0].queryAction()
                check(action.nActions > 0 and action.doAction(0), "activates the Data tab", failures)
                selected = False
                for _ in range(50):
                    for node in nodes(app):
                        if node.name == "Data" and node.getRole() == pyatspi.ROLE_PAGE_TAB:
                            selected = node.getState().contains(pyatspi.STATE_SELECTED)
                    if selected:
                        break
                    time.sleep(0.1)
                check(selected, "the Data tab is selected after activation", failures)
        finally:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
            server.terminate()
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
