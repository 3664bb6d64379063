#!/usr/bin/python3
# Reads the running korvane window through the desktop's accessibility bus (AT-SPI), as a screen
# reader would. `menu SECONDS`: waits that long for an item of a popup menu to take the focus (a
# right-click menu opened and Down pressed, after this started) and prints the items of its menu,
# one a line; exit 1 when none came. `press NAME`: presses the tab, button or menu item named
# NAME (exit 1 when there is none).
# Used by scripts/desktop-test.sh.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def program():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "korvane":
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def menu_items(seconds):
    # A popup menu is no child of the window it opens over: it is found through its focused item.
    found = []
    loop = GLib.MainLoop()

    def focused(event):
        item = event.source
        if event.detail1 != 1 or item is None or item.get_role() != Atspi.Role.MENU_ITEM:
            return
        menu = item.get_parent()
        if menu is None or menu.get_role() != Atspi.Role.POPUP_MENU:
            return
        names = []
        for i in range(menu.get_child_count()):
            child = menu.get_child_at_index(i)
            if child is not None and child.get_role() != Atspi.Role.SEPARATOR and child.get_name():
                names.append(child.get_name())
        # A menu still being built may show no items yet: the next focus change reads it again.
        if names:
            found[:] = names
            loop.quit()

    listener = Atspi.EventListener.new(focused)
    listener.register("object:state-changed:focused")
    print("listening", file=sys.stderr, flush=True)
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()
    listener.deregister("object:state-changed:focused")
    for name in found:
        print(name)
    sys.stdout.flush()
    print("finished", file=sys.stderr, flush=True)
    return 0 if found else 1


def press(name):
    app = program()
    for node in walk(app) if app else ():
        if node.get_name() == name and node.get_role() in (Atspi.Role.PAGE_TAB, Atspi.Role.PUSH_BUTTON, Atspi.Role.MENU_ITEM):
            action = node.get_action_iface()
            if action is not None and action.get_n_actions() > 0:
                action.do_action(0)
                return 0
    print("nothing named " + name, file=sys.stderr)
    return 1


if __name__ == "__main__":
    if sys.argv[1] == "menu":
        sys.exit(menu_items(float(sys.argv[2])))
    if sys.argv[1] == "press":
        sys.exit(press(sys.argv[2]))
    sys.exit(2)
