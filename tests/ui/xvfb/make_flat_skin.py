#!/usr/bin/env python3
"""Writes a flat-colour test skin: every element one colour of its own at an odd size, and a
skin.ini with chosen values. A list of what was written goes to elements.txt in the folder,
one "name width height #rrggbb" a line, for the checks to look colours up.

    make_flat_skin.py FOLDER [field=value ...]     (e.g. cornerRadius=8 buttonWidth=61)
"""
import os
import struct
import sys

ELEMENTS = """title top topleft left bottomleft bottom bottomright right topright topright_nomin
bottomright_nores top2 topleft2 left2 bottomleft2 bottom2 bottomright2 right2 topright2 top4
topleft4 left4 bottomleft4 bottom4 bottomright4 right4 topright4 w e c sort_up sort_down button
button2 longbutton longbutton2 tab thumb nocover div_e div_w""".split()
for button in ["btn_play", "btn_playlist", "btn_shuffle", "btn_device", "btn_store",
               "btn_hist_prev", "btn_hist_next"]:
    ELEMENTS += [button, button + "_over", button + "_down", button + "_inact"]
ELEMENTS += ["dlg_" + e for e in "top2 topleft2 left2 bottomleft2 bottom2 bottomright2 right2 "
             "topright2 undertab_west undertab_east".split()]
ELEMENTS += ["cobrand", "buttonb", "buttonb2", "longbuttonb", "longbuttonb2"]
FRAME = "top topleft left bottomleft bottom bottomright right topright".split()
ELEMENTS += [e + "3" for e in FRAME] + [e + "5" for e in FRAME]
assert len(ELEMENTS) == 100

# Sizes that matter to the checks; the rest are small odd squares.
SIZES = {
    "title": (121, 23), "top": (7, 5), "left": (5, 9), "bottom": (11, 5), "right": (5, 13),
    "topleft": (9, 9), "bottomleft": (9, 9), "bottomright": (17, 17), "topright": (41, 17),
    "topright_nomin": (41, 17), "bottomright_nores": (9, 9), "w": (9, 41), "e": (9, 41),
    "c": (15, 41), "longbutton": (81, 23), "longbutton2": (81, 23),
}
for button in ["btn_play", "btn_playlist", "btn_shuffle", "btn_device", "btn_store"]:
    for state in ["", "_over", "_down", "_inact"]:
        SIZES[button + state] = (47, 33)
for button in ["btn_hist_prev", "btn_hist_next"]:
    for state in ["", "_over", "_down", "_inact"]:
        SIZES[button + state] = (25, 17)

# skin.ini: (name, kind) in file order; kinds c colour, b flag, i int, 4 four ints, 3 three colours
FIELDS = [("mixInfoColour", "c"), ("historyButtonsLeft", "b"), ("mixInfoTwoLines", "b"),
          ("cornerRadius", "i"), ("reserved", "i"), ("buttonWidth", "i"),
          ("pageListWidth", "i"), ("minPaneHeight", "i"), ("paneInset", "4"),
          ("minimizeBoxMetrics", "4"), ("closeBoxMetrics", "4"), ("margin", "i"),
          ("captionBandHeight", "i"), ("buttonBandHeight", "i"), ("statusBandHeight", "i"),
          ("backgroundColour", "c"), ("textColour", "c"), ("listTextColour", "c"),
          ("listColour", "c"), ("selectionColour", "c"), ("edgeHighlightColour", "c"),
          ("edgeLightColour", "c"), ("edgeFaceColour", "c"), ("headerColour", "c"),
          ("edgeShadowColour", "c"), ("buttonTextColours", "3"),
          ("recommendedSongColour", "c"), ("analysedSongColour", "c"),
          ("pendingSongColour", "c"), ("unanalyzableSongColour", "c")]
DEFAULTS = {"mixInfoColour": "#f0f0f0", "historyButtonsLeft": "1", "mixInfoTwoLines": "1",
            "cornerRadius": "6", "reserved": "45", "buttonWidth": "81", "pageListWidth": "120",
            "minPaneHeight": "20", "paneInset": "5,5,10,10", "minimizeBoxMetrics": "33,6,25,11",
            "closeBoxMetrics": "20,5,13,12", "margin": "12", "captionBandHeight": "30",
            "buttonBandHeight": "45", "statusBandHeight": "17", "backgroundColour": "#d0d8e0",
            "buttonTextColours": "#0e4d69,#0e4dff,#a0a0a0"}


def colour_of(index):
    """A colour of its own for each element, never near black (the root shows black)."""
    return (60 + (index * 67) % 190, 60 + (index * 131) % 190, 60 + (index * 29) % 190)


def bmp(width, height, rgb):
    stride = (width * 3 + 3) // 4 * 4
    row = bytes([rgb[2], rgb[1], rgb[0]]) * width + b"\0" * (stride - width * 3)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def colour_bytes(text):
    text = text.lstrip("#")
    r, g, b = int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16)
    return struct.pack(">q", r | g << 8 | b << 16)


def skin_ini(values):
    out = b"\x02"
    for name, kind in FIELDS:
        value = values.get(name, DEFAULTS.get(name, "#808080"))
        if kind == "c":
            out += colour_bytes(value)
        elif kind == "b":
            out += bytes([1 if value not in ("0", "false") else 0])
        elif kind == "i":
            out += struct.pack(">i", int(value))
        elif kind == "4":
            out += struct.pack(">4i", *[int(v) for v in value.split(",")])
        else:
            out += b"".join(colour_bytes(v) for v in value.split(","))
    return out


def main():
    folder = sys.argv[1]
    values = dict(arg.split("=", 1) for arg in sys.argv[2:])
    os.makedirs(folder, exist_ok=True)
    seen = set()
    lines = []
    for index, name in enumerate(ELEMENTS):
        rgb = colour_of(index)
        assert rgb not in seen, name
        seen.add(rgb)
        width, height = SIZES.get(name, (5 + 2 * (index % 5), 3 + 2 * (index % 3)))
        with open(os.path.join(folder, name + ".bmp"), "wb") as f:
            f.write(bmp(width, height, rgb))
        lines.append("%s %d %d #%02x%02x%02x" % ((name, width, height) + rgb))
    with open(os.path.join(folder, "skin.ini"), "wb") as f:
        f.write(skin_ini(values))
    with open(os.path.join(folder, "elements.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
