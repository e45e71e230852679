"""Prints the shown candidates of ibus's candidate window as JSON: [{"label": "1.", "text":
"卖家", "box": [x, y, w, h]}, ...] in screen pixels, read through the accessibility bus of the
session in DBUS_SESSION_BUS_ADDRESS; with --apps, the names of the applications on that bus.
Exit status 3 when this interpreter has no pyatspi."""

import json
import sys

try:
    import pyatspi
except ImportError:
    sys.exit(3)


def extents(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        return None
    return (e.x, e.y, e.width, e.height) if e.width > 1 and e.height > 1 and e.x > -10000 else None


def labels(node, found):
    try:
        role, name, count = node.getRole(), node.name, node.childCount
    except Exception:
        return
    if role == pyatspi.ROLE_LABEL:
        box = extents(node)
        if box:
            found.append((name, box))
    for i in range(count):
        labels(node.getChildAtIndex(i), found)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    if sys.argv[1:] == ["--apps"]:
        names = []
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None:
                names.append(app.name)
        json.dump(names, sys.stdout)
        return
    shown = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "ibus-ui-gtk3":
            labels(app, shown)
    # The candidates come as pairs of labels: an index ("1.") and the candidate beside it.
    out = []
    for (label, box), (text, text_box) in zip(shown, shown[1:]):
        if len(label) == 2 and label.endswith(".") and label[0].isalnum() and text_box[1] == box[1]:
            out.append({"label": label, "text": text, "box": list(text_box)})
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
