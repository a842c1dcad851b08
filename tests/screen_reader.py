"""What a screen reader hears of the window, read over AT-SPI (pyatspi): each control that
needs a name has it, and the save options are radio buttons. Waits until the program's
window is in the accessibility tree; exits 1 with the tree it read when a control is missing.
Then converts the listed clip into the folder given as the argument, as a screen reader's
user would (the speed slider's value, the folder's text, the button's action), and listens
for the row's name to change to its marks: a screen reader on the row tells them.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

EXPECTED = [
    ("tree", "MP4 files to convert"),
    ("progress bar", "Progress"),
    ("radio button", "Save results to this folder:"),
    ("radio button", "Save results in folder of original file"),
    ("text", "Output folder"),
    ("push button", "Choose the output folder"),
    ("push button", "Start Converting"),
]
MARKS = [": converting", ": converted"]


def read_tree(accessible, found, keep=None):
    try:
        found.append((accessible.getRoleName(), accessible.name))
        if keep is not None:
            keep[(accessible.getRoleName(), accessible.name)] = accessible
        for i in range(accessible.childCount):
            read_tree(accessible.getChildAtIndex(i), found, keep)
    except Exception:  # a control that went away while it was read
        pass


def program_tree(keep=None):
    found = []
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and (application.name or "").lower() == "clipvario":
            read_tree(application, found, keep)
    return found


def window_read(bound):
    # The tree is read again until the window's controls are in it: each reading waits on
    # the bus for the program's answers. The bound only ends a program that never shows.
    found = []
    give_up = time.monotonic() + bound
    while time.monotonic() < give_up:
        found = program_tree()
        if all(item in found for item in EXPECTED):
            return True
    missing = [item for item in EXPECTED if item not in found]
    print("missing over AT-SPI:", missing)
    print("the tree read:", found)
    return False


def marks_heard(results):
    heard = []

    def on_name(event):
        try:
            role, name = event.source.getRoleName(), event.source.name or ""
        except Exception:
            return
        if role != "table cell":
            return
        heard.append(name)
        if name.endswith(MARKS[-1]):
            pyatspi.Registry.stop()

    def convert():
        controls = {}
        program_tree(controls)
        slider = next(a for (role, _), a in controls.items() if role == "slider")
        slider.queryValue().currentValue = 2.0
        controls[("text", "Output folder")].queryEditableText().setTextContents(results)
        controls[("push button", "Start Converting")].queryAction().doAction(0)
        return False

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    GLib.idle_add(convert)
    GLib.timeout_add_seconds(100, give_up)  # a bound on a hang, not a wait
    pyatspi.Registry.start()
    told = [mark for mark in MARKS if any(name.endswith(mark) for name in heard)]
    if told != MARKS:
        print("row names heard while converting:", heard)
        return False
    return True


def main():
    if not window_read(180):
        return 1
    if len(sys.argv) > 1 and not marks_heard(sys.argv[1]):
        return 1
    return 0


sys.exit(main())
