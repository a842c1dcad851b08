"""What a screen reader hears of the window, read over AT-SPI (pyatspi): each control that
needs a name has it, and the save options are radio buttons. Waits until the program's
window is in the accessibility tree; exits 1 with the tree it read when a control is missing.
"""
import sys

import pyatspi

EXPECTED = [
    ("tree", "MP4 files to convert"),
    ("progress bar", "Progress"),
    ("radio button", "Save results to this folder:"),
    ("radio button", "Save results in folder of original file"),
    ("text", "Output folder"),
    ("push button", "Choose the output folder"),
    ("push button", "Start Converting"),
]


def read_tree(accessible, found):
    try:
        found.append((accessible.getRoleName(), accessible.name))
        for i in range(accessible.childCount):
            read_tree(accessible.getChildAtIndex(i), found)
    except Exception:  # a control that went away while it was read
        pass


def program_tree():
    found = []
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and (application.name or "").lower() == "clipvario":
            read_tree(application, found)
    return found


def main():
    # The tree is read again until the window's controls are in it: each reading waits on
    # the bus for the program's answers.
    attempts = int(sys.argv[1]) if len(sys.argv) > 1 else 600
    found = []
    for _ in range(attempts):
        found = program_tree()
        if all(item in found for item in EXPECTED):
            return 0
    missing = [item for item in EXPECTED if item not in found]
    print("missing over AT-SPI:", missing)
    print("the tree read:", found)
    return 1


sys.exit(main())
