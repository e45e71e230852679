"""The lookup window's controls as the toolkit's own widgets make them: a name box, a query
button, a link, a close button, and the empty-name message box. What a screen reader says over
it is what it should say over the program. Runs under the system's python3 (python3-gi)."""

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

TITLE = "Velbrook 增强版"

window = Gtk.Window(title=TITLE)
window.set_default_size(381, 179)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
entry = Gtk.Entry()
entry.get_accessible().set_name("旺旺名称")
entry.set_placeholder_text("输入旺旺名称")
query = Gtk.Button(label="查询")
link = Gtk.LinkButton.new_with_label("http://127.0.0.1/", "Velbrook")
close = Gtk.Button(label="关闭")
for widget in (entry, query, link, close):
    box.pack_start(widget, False, False, 0)
window.add(box)


def look_up(*_):
    if entry.get_text().strip():
        return
    dialog = Gtk.MessageDialog(transient_for=window, modal=True, message_type=Gtk.MessageType.OTHER,
                               buttons=Gtk.ButtonsType.OK, text="请先输入要查询的旺旺名")
    dialog.set_title(TITLE)
    dialog.run()
    dialog.destroy()
    entry.grab_focus()


entry.connect("activate", look_up)
query.connect("clicked", look_up)
link.connect("activate-link", lambda *_: True)
close.connect("clicked", lambda *_: Gtk.main_quit())
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
