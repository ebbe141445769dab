#!/usr/bin/env python3
# Another program on the screen for the drag and drop checks (GTK 3): a source window at
# (X, Y) that drags the files named on the command line as text/uri-list, and a target window
# right of it that prints every uri-list dropped on it, one "uri URI" line each, then "drop".
# The source prints "refused" when a target refused its drag and "dragged" when a drag ended.
#   dnd_peer.py X Y [FILE...]
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402

x, y = int(sys.argv[1]), int(sys.argv[2])
files = sys.argv[3:]


def window(title, left):
    w = Gtk.Window(title=title)
    w.set_default_size(200, 150)
    w.move(left, y)
    w.connect("destroy", Gtk.main_quit)
    return w


source = window("dnd-peer-source", x)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()


def on_get(_widget, _context, data, _info, _time):
    data.set_uris([GLib.filename_to_uri(f, None) for f in files])


box.connect("drag-data-get", on_get)
# the drop refused by the target, or taken
box.connect("drag-failed", lambda *_: print("refused", flush=True) or False)
box.connect("drag-end", lambda *_: print("dragged", flush=True))
source.add(box)

target = window("dnd-peer-target", x + 250)
drop = Gtk.Label(label="drop here")
drop.drag_dest_set(Gtk.DestDefaults.ALL, [], Gdk.DragAction.COPY)
drop.drag_dest_add_uri_targets()


def on_received(_widget, _context, _x, _y, data, _info, _time):
    for uri in data.get_uris():
        print("uri " + uri, flush=True)
    print("drop", flush=True)


drop.connect("drag-data-received", on_received)
target.add(drop)

for w in (source, target):
    w.show_all()
GLib.timeout_add(300, lambda: print("ready", flush=True) and False)
Gtk.main()
