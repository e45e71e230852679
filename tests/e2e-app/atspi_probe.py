"""An assistive tool for the end-to-end tests: finds an application on the accessibility bus
and answers one request, printing JSON. Runs under the system's python3 (python3-pyatspi).

    atspi_probe.py APP tree                      the application's tree: role, name, states
    atspi_probe.py APP insert NAME TEXT POS      EditableText.insertText on the object named NAME
    atspi_probe.py APP text NAME                 its text, caret and character count
    atspi_probe.py APP action NAME [N]           Action.doAction(0) on NAME, N times
    atspi_probe.py APP bad NAME                  requests out of range on the entry NAME
"""

import json
import sys
import time

import pyatspi


def find_app(name, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        if time.monotonic() > deadline:
            raise SystemExit(f"no application {name!r} on the accessibility bus")
        time.sleep(0.2)


def describe(obj, depth=0):
    states = obj.getState()
    node = {
        "role": obj.getRoleName(),
        "name": obj.name,
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
        "children": [],
    }
    try:
        node["actions"] = [obj.queryAction().getName(i) for i in range(obj.queryAction().nActions)]
    except NotImplementedError:
        node["actions"] = []
    if depth < 8:
        for i in range(obj.childCount):
            child = obj.getChildAtIndex(i)
            if child is not None:
                node["children"].append(describe(child, depth + 1))
    return node


def find(obj, name, depth=0):
    if obj.name == name and depth > 0:
        return obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None or child.getRoleName() == "document web":
            continue
        found = find(child, name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    app = find_app(sys.argv[1])
    request = sys.argv[2]
    if request == "tree":
        print(json.dumps(describe(app), ensure_ascii=False))
        return
    target = find(app, sys.argv[3])
    if target is None:
        raise SystemExit(f"nothing named {sys.argv[3]!r}")
    if request == "insert":
        ok = target.queryEditableText().insertText(int(sys.argv[5]), sys.argv[4], len(sys.argv[4].encode()))
        print(json.dumps({"ok": bool(ok)}))
    elif request == "text":
        t = target.queryText()
        print(json.dumps({"text": t.getText(0, -1), "caret": t.caretOffset, "count": t.characterCount},
                         ensure_ascii=False))
    elif request == "action":
        times = int(sys.argv[4]) if len(sys.argv) > 4 else 1
        results = [bool(target.queryAction().doAction(0)) for _ in range(times)]
        print(json.dumps({"ok": all(results)}))
    elif request == "bad":
        t = target.queryText()
        e = target.queryEditableText()
        before = t.getText(0, -1)
        answers = {
            "text_negative": t.getText(-5, -3),
            "text_past_end": t.getText(1000, 2000),
            "caret_negative": bool(t.setCaretOffset(-1)),
            "caret_past_end": bool(t.setCaretOffset(100000)),
            "selection_past_end": bool(t.setSelection(0, 5, 100000)),
            "insert_past_end": bool(e.insertText(100000, "x", 1)),
            "delete_backwards": bool(e.deleteText(5, 2)),
            "action_none": bool(target.queryAction().doAction(0)) if target.queryAction().nActions else False,
        }
        answers["unchanged"] = t.getText(0, -1) == before
        print(json.dumps(answers, ensure_ascii=False))
    else:
        raise SystemExit(f"unknown request {request!r}")


if __name__ == "__main__":
    main()
