#!/usr/bin/env python3
"""Draws the recognition dialog's pictures (our own artwork, at the sizes the dialog lays out, two
pixels per point) and writes them as PNG data into src/speech/frontend/dialog/DialogArtwork.cpp.
Run it again after changing a picture: python3 scripts/speech_artwork.py"""
import math
import os
import struct
import zlib


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0, 0, 0, 0] for _ in range(w * h)]

    def blend(self, x, y, color, cover=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        r, g, b, a = color
        a = a / 255.0 * min(cover, 1.0)
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = int(round((c * a + p[i] * da * (1 - a)) / oa))
        p[3] = int(round(oa * 255))

    def fill(self, inside, color, ss=2):
        """inside(x, y) -> bool on float coordinates; anti-aliased by supersampling."""
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(ss):
                    for sx in range(ss):
                        if inside(x + (sx + 0.5) / ss, y + (sy + 0.5) / ss):
                            hits += 1
                if hits:
                    self.blend(x, y, color(x, y) if callable(color) else color, hits / (ss * ss))

    def png(self):
        raw = b"".join(b"\x00" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def vertical(top, bottom, h):
    def color(x, y):
        t = y / max(1, h - 1)
        return tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
    return color


def button(w, h, top, bottom, edge=(255, 255, 255, 60)):
    c = Canvas(w, h)
    c.fill(rounded(1, 1, w - 1, h - 1, 14), edge)
    c.fill(rounded(3, 3, w - 3, h - 3, 12), vertical(top, bottom, h))
    return c


NORMAL = ((92, 96, 108, 255), (52, 55, 64, 255))
PRESSED = ((40, 110, 200, 255), (25, 70, 150, 255))
DISABLED = ((70, 70, 74, 200), (50, 50, 54, 200))


def chevron(c, up):
    cx, cy = c.w - 40, c.h / 2
    def inside(x, y):
        dy = (cy - y) if up else (y - cy)
        return abs(abs(x - cx) - (8 - dy)) < 3 and -8 <= dy <= 8
    c.fill(inside, (255, 255, 255, 230))
    return c


def background():
    # Opaque inside the rim: the dialog lies over the voice screen's suggestions, which would show
    # through its text.
    c = Canvas(564, 420)
    c.fill(rounded(0, 0, 564, 420, 24), (255, 255, 255, 50))
    c.fill(rounded(3, 3, 561, 417, 22), vertical((44, 46, 54, 255), (18, 19, 24, 255), 420))
    return c


def finish_icon():
    c = Canvas(90, 121)
    c.fill(rounded(0, 15, 90, 105, 14), (224, 92, 72, 255))
    c.fill(lambda x, y: 40 <= x <= 50 and 30 <= y <= 75, (255, 255, 255, 255))
    c.fill(lambda x, y: (x - 45) ** 2 + (y - 88) ** 2 <= 36, (255, 255, 255, 255))
    return c


def round_button(pause):
    c = Canvas(52, 53)
    c.fill(lambda x, y: (x - 26) ** 2 + (y - 26.5) ** 2 <= 625, (255, 255, 255, 220))
    if pause:
        c.fill(lambda x, y: (17 <= x <= 23 or 29 <= x <= 35) and 15 <= y <= 38, (40, 42, 50, 255))
    else:
        c.fill(lambda x, y: 19 <= x and abs(y - 26.5) <= (37 - x) * 0.65, (40, 42, 50, 255))
    return c


def microphone():
    c = Canvas(51, 77)
    white = (255, 255, 255, 255)
    c.fill(rounded(13, 2, 38, 50, 12.5), white)
    c.fill(lambda x, y: 26 <= y <= 58 and abs(math.hypot(x - 25.5, y - 30) - 20) <= 2.5 and y >= 30, white)
    c.fill(lambda x, y: 23.5 <= x <= 27.5 and 50 <= y <= 70, white)
    c.fill(lambda x, y: 12 <= x <= 39 and 68 <= y <= 73, white)
    return c


def level(k):
    c = Canvas(94, 76)
    for i in range(5):
        radius = 12 + i * 13
        color = (64, 156, 255, 255) if i < k else (120, 124, 132, 200)
        c.fill(lambda x, y, r=radius: abs(math.hypot(x - 4, y - 38) - r) <= 3.5 and x > 4 and
               abs(y - 38) <= (x - 4) * 1.1, color)
    return c


def pencil():
    c = Canvas(53, 76)
    grey = (170, 170, 176, 255)
    # A pencil lying from the top right down to its tip at the lower left corner.
    def body(x, y):
        u, v = x - 2, 74 - y                      # from the tip
        along = (u * 0.55 + v * 0.835)
        across = (-u * 0.835 + v * 0.55)
        return 0 <= along <= 88 and abs(across) <= 7 - max(0, 14 - along) * 0.5
    c.fill(body, grey)
    return c


def separator():
    c = Canvas(507, 2)
    for x in range(507):
        c.px[x] = [0, 0, 0, 64]
        c.px[507 + x] = [255, 255, 255, 31]
    return c


def list_background():
    c = Canvas(518, 200)
    c.fill(rounded(0, 0, 518, 200, 12), (255, 255, 255, 40))
    c.fill(rounded(2, 2, 516, 198, 10), (28, 30, 36, 245))
    return c


def progress_bar(fill):
    """The synthesis dialog's progress bar layers: the empty track, the buffered and the played part."""
    c = Canvas(294, 23)
    c.fill(rounded(0, 0, 294, 23, 11), fill)
    return c


PICTURES = [
    ("dialog_background", background),
    ("left_button", lambda: button(271, 83, *NORMAL)),
    ("left_button_pressed", lambda: button(271, 83, *PRESSED)),
    ("left_button_disabled", lambda: button(271, 83, *DISABLED)),
    ("right_button", lambda: button(269, 83, *NORMAL)),
    ("right_button_pressed", lambda: button(269, 83, *PRESSED)),
    ("wide_button", lambda: button(540, 83, *NORMAL)),
    ("wide_button_pressed", lambda: button(540, 83, *PRESSED)),
    ("list_button_closed", lambda: chevron(button(271, 83, *NORMAL), False)),
    ("list_button_closed_pressed", lambda: chevron(button(271, 83, *PRESSED), False)),
    ("list_button_open", lambda: chevron(button(271, 83, *NORMAL), True)),
    ("list_button_open_pressed", lambda: chevron(button(271, 83, *PRESSED), True)),
    ("list_background", list_background),
    ("finish_icon", finish_icon),
    ("pause_button", lambda: round_button(True)),
    ("resume_button", lambda: round_button(False)),
    ("microphone", microphone),
] + [("volume_level_%d" % k, (lambda k=k: level(k))) for k in range(6)] + [
    ("pencil", pencil),
    ("list_separator", separator),
    ("bar_empty", lambda: progress_bar((255, 255, 255, 60))),
    ("bar_buffered", lambda: progress_bar((150, 156, 170, 255))),
    ("bar_played", lambda: progress_bar((40, 150, 230, 255))),
]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "src", "speech", "frontend", "dialog", "DialogArtwork.cpp")
    lines = ["// Generated by scripts/speech_artwork.py: the recognition dialog's pictures as PNG data.",
             '#include "speech/frontend/dialog/DialogArtwork.h"', "", "namespace {", ""]
    table = []
    for name, draw in PICTURES:
        data = draw().png()
        lines.append("const unsigned char k_%s[] = {" % name)
        for i in range(0, len(data), 24):
            lines.append("    " + ",".join("0x%02x" % b for b in data[i:i + 24]) + ",")
        lines.append("};")
        table.append('    {"%s", k_%s, sizeof k_%s},' % (name, name, name))
    lines += ["", "}  // namespace", "", "const std::vector<ArtworkEntry>& dialogArtworkTable() {",
              "    static const std::vector<ArtworkEntry> kTable = {"] + table + ["    };", "    return kTable;", "}", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
