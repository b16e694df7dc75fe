#!/usr/bin/python3
"""A test robot on AT-SPI: adds a line to a new track the way an accessibility tool does.

It finds the running Kurvino2 on the accessibility bus, presses "新建", finds the fields
"终点 X" and "终点 Y" by their names, sets their text through the EditableText interface,
presses "直线" through the Action interface and reads the element list "赛道数据" through
the Table interface.  Exit status 0 when the list shows the line, 1 when it does not, 2
when the program or a control cannot be found.

Run it beside the program, on the same session bus, with the program's accessibility on
(scripts/atspi-check.sh does both):

    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 build/bin/kurvino2 &
    /usr/bin/python3 tests/app/atspi_robot.py
"""
import sys
import time

import pyatspi
from gi.repository import GLib

END_X, END_Y = "1200", "-300"
EXPECTED_END = "(1200, -300)"


def find(root, role, name):
    """The showing object of `role` called `name` below `root`, or None."""
    def matches(obj):
        return (obj.getRole() == role and obj.name == name
                and obj.getState().contains(pyatspi.STATE_SHOWING))
    return pyatspi.utils.findDescendant(root, matches, breadth_first=True)


def wait_for(what, get, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = get()
        if found is not None:
            return found
        time.sleep(0.2)
    print("atspi_robot: not found: " + what, file=sys.stderr)
    sys.exit(2)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower().startswith("kurvino2"):
            return app
    return None


def retrying(what, act, seconds=20.0):
    """Runs act() until it gets through.  The program may replace a control's accessible
    object while it updates the page; the bus then answers that the object is gone (and
    nothing was done), and act() looks the control up again."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            return act()
        except GLib.GError as error:
            if time.monotonic() > deadline:
                raise
            print("atspi_robot: %s again (%s)" % (what, error.message), file=sys.stderr)
            time.sleep(0.2)


def press(root, name):
    def act():
        button = wait_for("button " + name, lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, name))
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        wanted = [i for i, n in enumerate(names) if n in ("Press", "press", "click")]
        action.doAction(wanted[0] if wanted else 0)
    retrying("pressing " + name, act)


def set_text(root, name, text):
    def act():
        field = wait_for("field " + name, lambda: find(root, pyatspi.ROLE_TEXT, name))
        field.queryEditableText().setTextContents(text)
        return field.queryText().getText(0, -1)
    shown = retrying("setting " + name, act)
    print("atspi_robot: %s := %s (shows %s)" % (name, text, shown))


def rows(table):
    t = table.queryTable()
    return [[t.getAccessibleAt(r, c).name for c in range(t.nColumns)] for r in range(t.nRows)]


def main():
    app = wait_for("the Kurvino2 application", application)
    print("atspi_robot: found " + app.name)
    press(app, "新建")
    set_text(app, "终点 X", END_X)
    set_text(app, "终点 Y", END_Y)
    press(app, "直线")
    table = wait_for("list 赛道数据", lambda: find(app, pyatspi.ROLE_TABLE, "赛道数据"))
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not rows(table):
        time.sleep(0.2)  # the press is an animated click
    shown = rows(table)
    print("atspi_robot: 赛道数据 = %s" % shown)
    if len(shown) == 1 and EXPECTED_END in shown[0]:
        print("atspi_robot: the line was added")
        return 0
    print("atspi_robot: expected one row ending at " + EXPECTED_END, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
