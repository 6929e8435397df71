#!/usr/bin/env python3
"""Makes the pictures of the toolbars and context menus: resources 2000 to 2132, each at
24 and 36 pixels, written to actions/res/toolbar/24/<number>.png and .../36/<number>.png.

A picture is a stack of layers drawn one over the other:
  - A(name): a full-colour picture of the Adwaita icon theme as Debian's adwaita-icon-theme
    43 installs it under /usr/share/icons/Adwaita (licence CC-BY-SA-3.0, taken under that
    choice; see docs/licences/toolbar-pictures.md). The 24-pixel form is the theme's own
    24 x 24 file; the 36-pixel form is its 48 x 48 file reduced with a Lanczos filter.
  - S(svg): a drawing of our own, SVG on a 24 x 24 grid, rendered at both sizes by
    rsvg-convert (librsvg2-bin).
Every drawing of our own keeps a one-pixel clear border at 24 pixels: the menus show the
24-pixel pictures centred at 22 pixels without resampling.

Needs Pillow, rsvg-convert and adwaita-icon-theme 43. Writes the PNG files and the table of
sources in docs/licences/toolbar-pictures.md (between its BEGIN/END lines).

Usage: python3 scripts/make_toolbar_pictures.py [--sheet contact.png] [root]
"""
import glob
import io
import math
import os
import subprocess
import sys

from PIL import Image, ImageDraw

ADWAITA = "/usr/share/icons/Adwaita"
SIZES = (24, 36)

# Colours (Tango palette).
INK = "#2e3436"
WHITE = "#ffffff"
PAPER = "#eeeeec"
GREY = "#888a85"
LGREY = "#d3d7cf"
BLUE = "#3465a4"
LBLUE = "#729fcf"
DBLUE = "#204a87"
RED = "#cc0000"
LRED = "#ef2929"
GREEN = "#4e9a06"
LGREEN = "#8ae234"
ORANGE = "#f57900"
LORANGE = "#fcaf3e"
YELLOW = "#edd400"
LYELLOW = "#fce94f"
PURPLE = "#75507b"
BROWN = "#8f5902"
LBROWN = "#e9b96e"
PINK = "#f4a5b8"


class A:
    """A picture of the Adwaita theme, by icon name."""

    def __init__(self, name):
        self.name = name

    def path(self, size):
        hits = sorted(glob.glob(f"{ADWAITA}/{size}x{size}/*/{self.name}.png"))
        if not hits:
            raise SystemExit(f"missing Adwaita picture {self.name} at {size}")
        return hits[0]

    def render(self, size):
        if size == 24:
            return Image.open(self.path(24)).convert("RGBA")
        return Image.open(self.path(48)).convert("RGBA").resize((size, size), Image.LANCZOS)

    def source(self):
        return os.path.relpath(self.path(24), ADWAITA) + ", " + os.path.relpath(self.path(48), ADWAITA)


class S:
    """A drawing of our own: SVG elements on the 24 x 24 grid."""

    def __init__(self, *body):
        self.body = "".join(body)

    def render(self, size):
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">' + self.body +
               "</svg>")
        done = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size)], input=svg.encode(),
                              capture_output=True, check=False)
        if done.returncode != 0:
            raise SystemExit(f"rsvg-convert failed: {done.stderr.decode(errors='replace')}\n{svg}")
        return Image.open(io.BytesIO(done.stdout)).convert("RGBA")

    def source(self):
        return None


# ---------------------------------------------------------------------------
# Drawing helpers (SVG fragments)


def path(d, fill="none", stroke=INK, width=1.0, extra="", cap="round"):
    return (f'<path d="{d}" fill="{fill}" stroke="{stroke}" stroke-width="{width}" stroke-linejoin="round" '
            f'stroke-linecap="{cap}" {extra}/>')


def rect(x, y, w, h, fill="none", stroke=INK, width=1.0, rx=0, extra=""):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{fill}" stroke="{stroke}" '
            f'stroke-width="{width}" {extra}/>')


def circle(cx, cy, r, fill="none", stroke=INK, width=1.0, extra=""):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" stroke="{stroke}" stroke-width="{width}" {extra}/>'


def ellipse(cx, cy, rx, ry, fill="none", stroke=INK, width=1.0, extra=""):
    return (f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{fill}" stroke="{stroke}" '
            f'stroke-width="{width}" {extra}/>')


def text(x, y, s, size, fill=INK, weight="bold", anchor="middle", family="DejaVu Sans", style="normal"):
    return (f'<text x="{x}" y="{y}" font-family="{family}" font-size="{size}" font-weight="{weight}" '
            f'font-style="{style}" text-anchor="{anchor}" fill="{fill}">{s}</text>')


def group(transform, *body):
    return f'<g transform="{transform}">' + "".join(body) + "</g>"


def shrunk(k, *body):
    """The drawing scaled by k about the centre, to keep it inside the clear ring."""
    return group(f"translate(12 12) scale({k}) translate(-12 -12)", *body)


def ants(d, width=1.0, tint=False):
    """A selection outline: black and white dashes, over a light tint of what it holds."""
    inside = path(d, fill=LBLUE, stroke="none", extra='fill-opacity="0.35"') if tint else ""
    return inside + path(d, stroke=WHITE, width=width) + path(d, stroke=INK, width=width,
                                                              extra='stroke-dasharray="2,2"')


def page(x=4.5, y=2.5, w=15, h=19, fill=WHITE):
    """A sheet of paper with a folded corner."""
    f = 4
    return (path(f"M{x},{y} H{x + w - f} L{x + w},{y + f} V{y + h} H{x} Z", fill=fill) +
            path(f"M{x + w - f},{y} V{y + f} H{x + w}", fill=LGREY))


def page_lines(x, y, w, n, step=2.5, color=GREY):
    return "".join(path(f"M{x},{y + i * step} H{x + w}", stroke=color) for i in range(n))


def landscape(x=2.5, y=4.5, w=19, h=15, gray=False):
    """A framed picture: sky, sun and a hill."""
    sky, hill, sun, frame = (LGREY, GREY, WHITE, INK) if gray else (LBLUE, GREEN, LYELLOW, DBLUE)
    return (rect(x, y, w, h, fill=sky, stroke=frame) + circle(x + w * 0.7, y + h * 0.32, h * 0.14, fill=sun,
                                                               stroke="none") +
            path(f"M{x + 0.5},{y + h - 0.5} V{y + h * 0.7} Q{x + w * 0.3},{y + h * 0.35} {x + w * 0.6},{y + h * 0.75} "
                 f"Q{x + w * 0.8},{y + h * 0.55} {x + w - 0.5},{y + h * 0.7} V{y + h - 0.5} Z",
                 fill=hill, stroke="none"))


def layers(y=3.0, colors=(LGREY, LBLUE, BLUE), dy=4.0, x0=2.0, x1=22.0):
    """Stacked sheets seen at a slant, the bottom one first."""
    out = ""
    cx = (x0 + x1) / 2
    n = len(colors)
    for i, c in enumerate(colors):
        t = y + (n - 1 - i) * dy
        out += path(f"M{cx},{t} L{x1},{t + 5} L{cx},{t + 10} L{x0},{t + 5} Z", fill=c, stroke=INK)
    return out


def badge_plus(cx=17.5, cy=17.5, r=4.8):
    return (circle(cx, cy, r, fill=GREEN, stroke=WHITE) +
            path(f"M{cx - 2.5},{cy} H{cx + 2.5} M{cx},{cy - 2.5} V{cy + 2.5}", stroke=WHITE, width=1.6))


def badge_minus(cx=17.5, cy=17.5, r=4.8):
    return circle(cx, cy, r, fill=RED, stroke=WHITE) + path(f"M{cx - 2.5},{cy} H{cx + 2.5}", stroke=WHITE, width=1.6)


def badge_cross(cx=17.5, cy=17.5, r=4.8):
    return (circle(cx, cy, r, fill=RED, stroke=WHITE) +
            path(f"M{cx - 2},{cy - 2} L{cx + 2},{cy + 2} M{cx + 2},{cy - 2} L{cx - 2},{cy + 2}", stroke=WHITE,
                 width=1.6))


def badge_arrow(cx=17.5, cy=17.5, r=4.8, color=GREEN, angle=0):
    """A round badge with an arrow, pointing right turned by angle degrees."""
    return group(f"rotate({angle} {cx} {cy})", circle(cx, cy, r, fill=color, stroke=WHITE),
                 path(f"M{cx - 2.5},{cy} H{cx + 2} M{cx},{cy - 2.2} L{cx + 2.3},{cy} L{cx},{cy + 2.2}",
                      stroke=WHITE, width=1.6))


def badge_info(cx=17.5, cy=17.5, r=4.8):
    return circle(cx, cy, r, fill=BLUE, stroke=WHITE) + text(cx, cy + 2.8, "i", 7.5, fill=WHITE)


def zoom(symbol):
    """A magnifying glass with a sign in its lens."""
    out = magnifier(9.5, 9.5, 6.5, 6)
    if symbol == "+":
        out += path("M6.5,9.5 H12.5 M9.5,6.5 V12.5", stroke=INK, width=1.8)
    elif symbol == "-":
        out += path("M6.5,9.5 H12.5", stroke=INK, width=1.8)
    else:
        out += text(9.5, 12.6, symbol, 8.5, fill=INK)
    return out


def go(first=False, last=False, back=False):
    """Frame stepping: a triangle, with a bar at the end it goes to."""
    if back:
        out = path("M16.5,5.5 L8,12 L16.5,18.5 Z" if not first else "M18,5.5 L9.5,12 L18,18.5 Z", fill=LBLUE,
                   stroke=DBLUE, width=1.2)
        if first:
            out += rect(5, 5.5, 2.5, 13, fill=LBLUE, stroke=DBLUE, width=1.2)
    else:
        out = path("M7.5,5.5 L16,12 L7.5,18.5 Z" if not last else "M6,5.5 L14.5,12 L6,18.5 Z", fill=LBLUE,
                   stroke=DBLUE, width=1.2)
        if last:
            out += rect(16.5, 5.5, 2.5, 13, fill=LBLUE, stroke=DBLUE, width=1.2)
    return out


def badge_star(cx=18, cy=18, r=5.5):

    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append(f"{cx + rr * math.cos(a):.2f},{cy + rr * math.sin(a):.2f}")
    return path("M" + " L".join(pts) + " Z", fill=LYELLOW, stroke=BROWN)


def sparkle(cx, cy, r, fill=LYELLOW, stroke=ORANGE):
    q = r * 0.28
    return path(f"M{cx},{cy - r} Q{cx + q},{cy - q} {cx + r},{cy} Q{cx + q},{cy + q} {cx},{cy + r} "
                f"Q{cx - q},{cy + q} {cx - r},{cy} Q{cx - q},{cy - q} {cx},{cy - r} Z", fill=fill, stroke=stroke,
                width=0.8)


def pencil(x=9, y=15, length=12, angle=-45, body=LORANGE):
    """A pencil whose tip is at (x, y), pointing down and left at the angle's slant."""
    return group(f"translate({x},{y}) rotate({angle})",
                 path(f"M0,0 L3,-1.8 H{length} V1.8 H3 Z", fill=body, stroke=INK, width=0.9),
                 path("M0,0 L3,-1.8 V1.8 Z", fill=LBROWN, stroke=INK, width=0.9),
                 path(f"M{length - 2.5},-1.8 V1.8", stroke=INK, width=0.9),
                 rect(length, -1.8, 1.8, 3.6, fill=PINK, stroke=INK, width=0.9))


def magnifier(cx=10, cy=10, r=6, handle=6):

    a = math.radians(45)
    x1, y1 = cx + r * math.cos(a), cy + r * math.sin(a)
    return (path(f"M{x1:.2f},{y1:.2f} L{x1 + handle:.2f},{y1 + handle:.2f}", stroke=INK, width=3) +
            circle(cx, cy, r, fill="#e6f0fa", stroke=INK, width=1.5))


def folder(x=2.5, y=5.5, w=19, h=14, fill=LBLUE):
    return (path(f"M{x},{y + 2} V{y} H{x + 6} L{x + 8},{y + 2} H{x + w} V{y + h} H{x} Z", fill=fill, stroke=DBLUE) +
            path(f"M{x},{y + 4} H{x + w}", stroke=DBLUE))


def arrow(d, color=INK, width=1.5, head=None):
    """A line with an arrow head drawn as its own path (head: 'M..' of the head)."""
    out = path(d, stroke=color, width=width)
    if head:
        out += path(head, fill=color, stroke=color, width=width * 0.6)
    return out


def angle_shape(color=BLUE, arc=True):
    out = path("M4.5,19.5 L19.5,19.5 M4.5,19.5 L15,6", stroke=color, width=1.8)
    if arc:
        out += path("M11,19.5 A6.5,6.5 0 0 0 8.6,14.3", stroke=ORANGE, width=1.5)
    return out


def square_pair(front_blue=True):
    back = rect(3.5, 3.5, 11, 11, fill=LGREY if front_blue else LBLUE, stroke=INK)
    front = rect(9.5, 9.5, 11, 11, fill=LBLUE if front_blue else LGREY, stroke=INK)
    return back + front


def order_arrow(up, bar):
    """The layer order arrows, top right: one step, or all the way to a bar."""
    if up:
        out = arrow("M18.5,8.5 V6" if bar else "M18.5,8.5 V5", GREEN, 1.6,
                    "M18.5,3 L15.5,6.3 H21.5 Z" if bar else "M18.5,2 L15.5,5.5 H21.5 Z")
        return out + (path("M15,1.5 H22", stroke=INK, width=1.4) if bar else "")
    out = arrow("M18.5,1.5 V3.5" if bar else "M18.5,1.5 V5", GREEN, 1.6,
                "M18.5,7 L15.5,3.7 H21.5 Z" if bar else "M18.5,8.5 L15.5,5 H21.5 Z")
    return out + (path("M15,8.3 H22", stroke=INK, width=1.4) if bar else "")


def rotate_arrow(clockwise=True, color=BLUE):
    if clockwise:
        return arrow("M4.5,12 A7.5,7.5 0 1 1 12,19.5", color, 2.0, "M12,16.5 L12,22.5 L9,19.5 Z")
    return arrow("M19.5,12 A7.5,7.5 0 1 0 12,19.5", color, 2.0, "M12,16.5 L12,22.5 L15,19.5 Z")


# ---------------------------------------------------------------------------
# The pictures: number -> (what it stands for, layers)

PICTURES = {
    2000: ("Select font", [A("preferences-desktop-font")]),
    2001: ("Bold", [A("format-text-bold")]),
    2002: ("Italic", [A("format-text-italic")]),
    2003: ("Underline", [A("format-text-underline")]),
    2004: ("Size (brush, border width, font size)",
           [S(path("M3.5,5.5 H20.5", width=1), path("M3.5,10 H20.5", width=2), path("M3.5,16 H20.5", width=4.2, cap="butt"))]),
    2005: ("Align left", [A("format-justify-left")]),
    2006: ("Align right", [A("format-justify-right")]),
    2007: ("Align centre", [A("format-justify-center")]),
    2008: ("Justify", [A("format-justify-fill")]),
    2009: ("Bullets", [S("".join(circle(5, 6 + i * 6, 1.8, fill=BLUE, stroke="none") +
                                 path(f"M9.5,{6 + i * 6} H20.5", stroke=INK, width=1.6) for i in range(3)))]),
    2010: ("Numbering", [S("".join(text(5, 8.3 + i * 6, str(i + 1), 6.5, fill=BLUE) +
                                   path(f"M9.5,{6 + i * 6} H20.5", stroke=INK, width=1.6) for i in range(3)))]),
    2011: ("Cut", [A("edit-cut")]),
    2012: ("Copy", [A("edit-copy")]),
    2013: ("Paste", [A("edit-paste")]),
    2014: ("Paste special", [A("edit-paste"), S(badge_star(18, 17.5, 5))]),
    2015: ("Undo", [A("edit-undo")]),
    2016: ("Redo", [A("edit-redo")]),
    2017: ("Open", [A("document-open")]),
    2018: ("Save", [A("document-save")]),
    2019: ("Save as", [A("document-save-as")]),
    2020: ("First frame", [S(go(first=True, back=True))]),
    2021: ("Last frame", [S(go(last=True))]),
    2022: ("Previous frame", [S(go(back=True))]),
    2023: ("Next frame", [S(go())]),
    2024: ("Print preview, print", [A("document-print-preview")]),
    2025: ("Colour picker",
           [S(path("M4,20 L5,17 L13,9 L15,11 L7,19 Z", fill=WHITE, stroke=INK),
              path("M4,20 L5,17 L9,13 L11,15 L7,19 Z", fill=LBLUE, stroke=INK, width=0.8),
              path("M12,8 L16,12", stroke=INK, width=2.5),
              path("M14,10 L18,6 A2.3,2.3 0 0 1 21,9 L17,13 Z", fill=GREY, stroke=INK))]),
    2026: ("Zoom to full size", [S(zoom("1"))]),
    2027: ("Zoom in", [S(zoom("+"))]),
    2028: ("Zoom out", [S(zoom("-"))]),
    2029: ("Zoom and scroll with the mouse",
           [S(arrow("M12,4.5 V19.5", BLUE, 1.8, "M12,2 L9,5.5 H15 Z") + arrow("M12,19.5", BLUE, 1.8,
                                                                              "M12,22 L9,18.5 H15 Z") +
              arrow("M4.5,12 H19.5", BLUE, 1.8, "M2,12 L5.5,9 V15 Z") + arrow("M19.5,12", BLUE, 1.8,
                                                                              "M22,12 L18.5,9 V15 Z") +
              circle(12, 12, 3.2, fill=WHITE, stroke=INK, width=1.2))]),
    2030: ("Select (rectangle)", [S(ants("M4.5,6.5 H19.5 V17.5 H4.5 Z", 1.2, True))]),
    2031: ("Measure length",
           [S(group("rotate(-45 12 12)", rect(1.5, 8.5, 21, 7, fill=LYELLOW, stroke=BROWN),
                    "".join(path(f"M{3.5 + i * 2.5},8.5 V{11.5 if i % 2 else 13}", stroke=BROWN, width=0.9)
                            for i in range(8))))]),
    2032: ("Layer properties", [S(layers(2.5, (LGREY, LBLUE)),
                                  rect(12.5, 12.5, 10, 10, fill=WHITE, stroke=INK, rx=1.5),
                                  path("M14.5,15.5 H20.5 M14.5,17.5 H20.5 M14.5,19.5 H18.5", stroke=BLUE))]),
    2033: ("New layer", [S(layers(2.5, (LGREY, LBLUE)), badge_plus())]),
    2034: ("Rotate left", [A("object-rotate-left")]),
    2035: ("Rotate right", [A("object-rotate-right")]),
    2036: ("Flip horizontal", [A("object-flip-horizontal")]),
    2037: ("Flip vertical", [A("object-flip-vertical")]),
    2038: ("Crop", [S(path("M6.5,2.5 V17.5 H21.5", stroke=INK, width=2.2), path("M2.5,6.5 H17.5 V21.5", stroke=GREY,
                                                                                width=2.2),
                      rect(8.5, 8.5, 7, 7, fill=LBLUE, stroke="none"))]),
    2039: ("Edit image", [S(landscape(2.5, 3.5, 16, 13), pencil(12.5, 21.5, 10, -45))]),
    2040: ("Convert to grey", [S(landscape(2.5, 4.5, 19, 15, gray=True))]),
    2041: ("Negative", [S(rect(3.5, 3.5, 17, 17, fill=WHITE, stroke=INK), path("M20.5,3.5 V20.5 H3.5 Z", fill=INK,
                                                                               stroke=INK),
                          circle(12, 12, 4.5, fill="none", stroke=GREY, width=2.5))]),
    2042: ("Adjust colours", [S(circle(9, 9, 5.5, fill=LRED, stroke=RED, extra='fill-opacity="0.75"'),
                                circle(15, 9, 5.5, fill=LGREEN, stroke=GREEN, extra='fill-opacity="0.75"'),
                                circle(12, 15, 5.5, fill=LBLUE, stroke=BLUE, extra='fill-opacity="0.75"'))]),
    2043: ("Image effects", [S(landscape(2.5, 6.5, 15, 13), sparkle(17, 7, 5.5), sparkle(8, 4.5, 3),
                               sparkle(20, 16, 2.5))]),
    2044: ("Brush tool", [S(path("M20.5,3 L11,12.5 L12.5,14 L22,4.5 Z", fill=LBROWN, stroke=BROWN),
                            path("M9.5,11.5 L12.5,14.5 L11,16 L8,13 Z", fill=LGREY, stroke=INK, width=0.9),
                            path("M8,13 L11,16 C9,19.5 6,21 2.5,21.5 C3,18 4.5,15 8,13 Z", fill=RED, stroke=INK))]),
    2045: ("Spray tool", [S(rect(9.5, 8.5, 9, 13, fill=LRED, stroke=INK, rx=1.5),
                            rect(11.5, 5.5, 5, 3, fill=LGREY, stroke=INK), rect(13, 3.5, 2.5, 2, fill=INK, stroke=INK,
                                                                                  width=0.5),
                            "".join(circle(x, y, 0.8, fill=RED, stroke="none")
                                    for x, y in ((8, 4), (5, 3), (6, 6.5), (3, 5.5), (3.5, 8.5), (6.5, 9.5),
                                                 (2.5, 2.5))),
                            path("M11.5,13.5 H16.5", stroke=WHITE))]),
    2046: ("Clone tool", [S(path("M9,3.5 H15 V11 H9 Z", fill=LBROWN, stroke=INK),
                            rect(4.5, 11.5, 15, 4, fill=BROWN, stroke=INK, rx=1),
                            rect(3.5, 15.5, 17, 3, fill=LGREY, stroke=INK), path("M5,20.5 H19", stroke=RED, width=1.5))]),
    2047: ("Fill tool", [S(group("rotate(-35 11 13)", path("M5.5,8.5 H16.5 V18.5 Q16.5,20.5 14.5,20.5 H7.5 "
                                                            "Q5.5,20.5 5.5,18.5 Z", fill=LGREY, stroke=INK),
                                 path("M5.5,8.5 H16.5", stroke=INK, width=1.5),
                                 path("M8,8.5 V5 A3,3 0 0 1 14,5 V8.5", stroke=INK)),
                           path("M17,11 Q21.5,15 20,18.5 A1.6,1.6 0 0 1 17,18 Q17.5,15 17,11 Z", fill=BLUE,
                                stroke=DBLUE, width=0.8))]),
    2048: ("Eraser", [S(group("rotate(-40 12 12)", rect(3.5, 7.5, 17, 9, fill=PINK, stroke=INK, rx=1.5),
                              rect(3.5, 7.5, 6, 9, fill=LBLUE, stroke=INK, rx=1.5)),
                        path("M3,21.5 H21", stroke=GREY))]),
    2049: ("Rotate tool", [S(shrunk(0.88, group("rotate(-20 12 12)", rect(6.5, 7.5, 11, 9, fill=LBLUE, stroke=INK)),
                             arrow("M3.5,9 A9,9 0 0 1 17,3.5", GREEN, 1.6, "M19.5,3.8 L16,1.2 L15.8,6.2 Z"),
                             arrow("M20.5,15 A9,9 0 0 1 7,20.5", GREEN, 1.6, "M4.5,20.2 L8,22.8 L8.2,17.8 Z")))]),
    2050: ("Add layers with the mouse",
           [S(shrunk(0.9, rect(2.5, 6.5, 10, 8, fill=LBLUE, stroke=INK), ellipse(13, 12, 5.5, 4.5, fill=LORANGE, stroke=INK),
              path("M14,12 V22 L16.3,19.6 L18,23 L19.6,22.2 L17.9,18.8 H21 Z", fill=WHITE, stroke=INK, width=1)))]),
    2051: ("Merge layers", [S(shrunk(0.9, layers(1.5, (LGREY,), 0, 4, 20), layers(5.5, (LBLUE,), 0, 4, 20),
                              arrow("M12,17.5 V21", GREEN, 1.6, "M12,23 L9.5,20 H14.5 Z"),
                              path("M18,13 L21,15 M6,13 L3,15", stroke=INK)))]),
    2052: ("Merge into the background",
           [S(layers(1.5, (LBLUE,), 0, 5, 19), arrow("M12,11 V13", GREEN, 1.6, "M12,15 L9.5,12 H14.5 Z"),
              landscape(2.5, 15.5, 19, 7))]),
    2053: ("Remove layer", [S(layers(2.5, (LGREY, LBLUE)), badge_cross())]),
    2054: ("Crop the background to the layers",
           [S(shrunk(0.88, landscape(4.5, 4.5, 15, 15), path("M6.5,1.5 V17.5 H22.5", stroke=INK, width=2),
              path("M1.5,6.5 H17.5 V22.5", stroke=INK, width=2)))]),
    2055: ("Convert to an image layer",
           [S(rect(2.5, 2.5, 9, 8, fill=LORANGE, stroke=INK), text(7, 9.3, "T", 7),
              arrow("M8,12.5 Q8,17 12,17", GREEN, 1.5, "M14.5,17 L11.5,14.5 V19.5 Z"), landscape(12.5, 11.5, 10, 10))]),
    2056: ("Group layers", [S(ants("M2.5,2.5 H21.5 V21.5 H2.5 Z", 1), rect(5.5, 5.5, 8, 7, fill=LBLUE, stroke=INK),
                              ellipse(14, 15, 4.5, 4, fill=LORANGE, stroke=INK))]),
    2057: ("Ungroup layers", [S(ants("M2.5,2.5 H11.5 V11.5 H2.5 Z", 1), ants("M12.5,12.5 H21.5 V21.5 H12.5 Z", 1),
                                rect(4.5, 4.5, 5, 5, fill=LBLUE, stroke=INK),
                                ellipse(17, 17, 2.8, 2.8, fill=LORANGE, stroke=INK))]),
    2058: ("Layer fill", [S(rect(3.5, 3.5, 17, 17, fill=LORANGE, stroke=INK, rx=1))]),
    2059: ("Layer border", [S(rect(4.5, 4.5, 15, 15, fill=WHITE, stroke=BLUE, width=3, rx=1))]),
    2060: ("Restore the aspect ratio",
           [S(rect(3.5, 6.5, 17, 11, fill=LBLUE, stroke=INK),
              arrow("M8,14 L16,10", INK, 1.4, "M17.8,9 L14.3,8.8 L16,12.2 Z"),
              path("M6.2,15 L9.7,15.2 L8,11.8 Z", fill=INK, stroke=INK, width=0.8))]),
    2061: ("Size to fit the text",
           [S(rect(2.5, 4.5, 19, 15, fill=WHITE, stroke=GREY, extra='stroke-dasharray="2,1.5"'),
              text(12, 16.6, "Ab", 10), path("M2.5,2.5 H6 M2.5,2.5 V6 M21.5,21.5 H18 M21.5,21.5 V18", stroke=BLUE,
                                             width=1.6))]),
    2062: ("Restore the size", [S(rect(2.5, 4.5, 19, 15, fill=LBLUE, stroke=INK), text(12, 15.6, "1:1", 8.5,
                                                                                       fill=WHITE))]),
    2063: ("Edit layers with the mouse",
           [S(rect(3.5, 3.5, 13, 11, fill=LBLUE, stroke=INK, extra='fill-opacity="0.6"'),
              "".join(rect(x - 1.5, y - 1.5, 3, 3, fill=WHITE, stroke=INK, width=0.8)
                      for x, y in ((3.5, 3.5), (16.5, 3.5), (3.5, 14.5), (16.5, 14.5))),
              path("M11,9 V21 L13.6,18.4 L15.4,22.3 L17.2,21.5 L15.4,17.6 H19 Z", fill=WHITE, stroke=INK))]),
    2064: ("Edit text", [S(shrunk(0.9, text(9, 17.5, "T", 17, fill=INK), pencil(13.5, 21.5, 10, -45)))]),
    2065: ("Show the line's label",
           [S(path("M2.5,20 L21.5,14", stroke=BLUE, width=1.8), rect(5.5, 3.5, 13, 8, fill=LYELLOW, stroke=BROWN,
                                                                      rx=1),
              path("M8,6.5 H16 M8,8.8 H13", stroke=BROWN), path("M11,11.5 L11.5,17", stroke=BROWN))]),
    2066: ("Load a picture into the layer",
           [S(landscape(2.5, 2.5, 15, 12), folder(10.5, 12.5, 12, 9, fill=LYELLOW))]),
    2067: ("Closed polyline",
           [S(path("M4,17 L7,5 L16,4 L20,12 L13,20 Z", fill=LBLUE, stroke=BLUE, width=1.6,
                   extra='fill-opacity="0.4"'),
              "".join(rect(x - 1.5, y - 1.5, 3, 3, fill=WHITE, stroke=INK, width=0.8)
                      for x, y in ((4, 17), (7, 5), (16, 4), (20, 12), (13, 20))))]),
    2068: ("Invert the angle",
           [S(shrunk(0.9, angle_shape(), arrow("M20,9 A8,8 0 0 0 12,3.5", GREEN, 1.5, "M9.8,3.6 L13,1.2 L13.2,6 Z")))]),
    2069: ("More curve", [S(path("M3,19 Q12,0 21,19", stroke=BLUE, width=2), badge_plus(17.5, 17.5, 4.5))]),
    2070: ("Less curve", [S(path("M3,16 Q12,9 21,16", stroke=BLUE, width=2), badge_minus(17.5, 17.5, 4.5))]),
    2071: ("Send to back", [S(shrunk(0.9, square_pair(front_blue=False), order_arrow(up=False, bar=True)))]),
    2072: ("Send backward; demote page", [S(shrunk(0.9, square_pair(front_blue=False), order_arrow(up=False, bar=False)))]),
    2073: ("Bring forward; promote page", [S(square_pair(front_blue=True), order_arrow(up=True, bar=False))]),
    2074: ("Bring to front; arrange; import pages",
           [S(shrunk(0.88, square_pair(front_blue=True), order_arrow(up=True, bar=True)))]),
    2075: ("Align layers",
           [S(path("M3.5,2.5 V21.5", stroke=INK, width=1.5), rect(5.5, 4.5, 14, 6, fill=LBLUE, stroke=INK),
              rect(5.5, 13.5, 9, 6, fill=LORANGE, stroke=INK))]),
    2076: ("Wider angle", [S(angle_shape(), badge_plus(18, 9, 4.5))]),
    2077: ("Narrower angle", [S(angle_shape(), badge_minus(18, 9, 4.5))]),
    2078: ("Line start shape",
           [S(path("M8,12 H21", stroke=INK, width=1.8), path("M2.5,12 L10,7.5 V16.5 Z", fill=BLUE, stroke=BLUE,
                                                               width=1))]),
    2079: ("Line end shape",
           [S(path("M3,12 H16", stroke=INK, width=1.8), path("M21.5,12 L14,7.5 V16.5 Z", fill=BLUE, stroke=BLUE,
                                                               width=1))]),
    2080: ("Choose a colour",
           [S("".join(path(f"M12,12 L{12 + 9.5 * math.cos(math.radians(a)):.2f},"
                           f"{12 + 9.5 * math.sin(math.radians(a)):.2f} "
                           f"A9.5,9.5 0 0 1 {12 + 9.5 * math.cos(math.radians(a + 60)):.2f},"
                           f"{12 + 9.5 * math.sin(math.radians(a + 60)):.2f} Z",
                           fill=c, stroke="none")
                      for a, c in ((-90, LRED), (-30, LYELLOW), (30, LGREEN), (90, "#34e2e2"), (150, LBLUE),
                                   (210, "#ad7fa8"))),
              circle(12, 12, 9.5, stroke=INK), circle(12, 12, 3, fill=WHITE, stroke=INK))]),
    2081: ("Merge all layers", [S(layers(1.5, (LGREY, LBLUE, BLUE), 2.5, 4, 20),
                                  arrow("M12,17 V20", GREEN, 1.6, "M12,22.5 L9.5,19 H14.5 Z"))]),
    2082: ("Edit the file", [A("accessories-text-editor")]),
    2083: ("Select all", [S(rect(4.5, 4.5, 15, 15, fill=WHITE, stroke=GREY), page_lines(7, 8, 10, 4, 2.7, BLUE),
                            ants("M2.5,2.5 H21.5 V21.5 H2.5 Z", 1.2))]),
    2084: ("View: thumbnails", [S("".join(rect(x, y, 8, 8, fill=LBLUE, stroke=INK) for x in (3.5, 12.5)
                                         for y in (3.5, 12.5)))]),
    2085: ("Columns", [S(rect(2.5, 3.5, 19, 17, fill=WHITE, stroke=INK), path("M2.5,7.5 H21.5", stroke=INK),
                         rect(3, 4, 18, 3, fill=LBLUE, stroke="none"), path("M9.5,3.5 V20.5 M15.5,3.5 V20.5",
                                                                              stroke=INK),
                         page_lines(4, 10.5, 4, 4, 2.7), page_lines(11, 10.5, 3, 4, 2.7), page_lines(17, 10.5, 3,
                                                                                                      4, 2.7))]),
    2086: ("Sorting", [S("".join(rect(2.5, 3.5 + i * 4.5, 4 + i * 3, 2.5, fill=LBLUE, stroke=DBLUE, width=0.8)
                                 for i in range(4)),
                         arrow("M19,3.5 V17", INK, 1.6, "M19,21 L16,16.5 H22 Z"))]),
    2087: ("Explore the folder", [A("folder-open")]),
    2088: ("New folder", [A("folder"), S(badge_plus())]),
    2089: ("Properties", [S(page(3.5, 2.5, 14, 18), page_lines(6, 9, 8, 4, 2.5), badge_info())]),
    2090: ("Move to a folder", [A("folder"), S(badge_arrow(color=BLUE))]),
    2091: ("Copy to a folder", [A("folder"), S(rect(13.5, 11.5, 6, 8, fill=WHITE, stroke=INK),
                                                rect(16.5, 14.5, 6, 8, fill=WHITE, stroke=INK))]),
    2092: ("Delete", [A("edit-delete")]),
    2093: ("Rename", [S(rect(1.5, 7.5, 21, 9, fill=WHITE, stroke=INK, rx=1), text(8.5, 14.8, "ab", 8, fill=BLUE),
                        path("M16.5,5.5 V18.5 M15,5.5 H18 M15,18.5 H18", stroke=INK, width=1.2))]),
    2094: ("Refresh", [S(shrunk(0.92, rotate_arrow(True, GREEN)))]),
    2095: ("Parent folder", [A("folder"), S(badge_arrow(color=GREEN, angle=-90))]),
    2096: ("Fit; new document",
           [S(page(5.5, 4.5, 13, 15), path("M2.5,6.5 V2.5 H6.5 M17.5,2.5 H21.5 V6.5 M21.5,17.5 V21.5 H17.5 "
                                           "M6.5,21.5 H2.5 V17.5", stroke=BLUE, width=1.6))]),
    2097: ("Auto-enhance",
           [S(path("M3,21 L14,10", stroke=INK, width=2.6), path("M12.5,11.5 L14,10", stroke=WHITE, width=2),
              sparkle(17, 7, 5), sparkle(9, 5, 2.5), sparkle(20, 15, 2.2))]),
    2098: ("Auto-equalize",
           [S(path("M2.5,21.5 H21.5", stroke=INK),
              "".join(rect(3 + i * 3.7, 21.5 - h, 2.7, h, fill=c, stroke=INK, width=0.7)
                      for i, (h, c) in enumerate(((12, LRED), (14, LORANGE), (13, LYELLOW), (14, LGREEN),
                                                  (12, LBLUE)))),
              path("M2.5,6 H21.5", stroke=BLUE, width=1.2, extra='stroke-dasharray="2,1.5"'))]),
    2099: ("Retouch",
           [S(group("rotate(-45 12 12)", rect(1.5, 8, 21, 8, fill=LBROWN, stroke=BROWN, rx=3.5),
                    rect(8, 8, 8, 8, fill=PAPER, stroke=BROWN),
                    "".join(circle(x, y, 0.6, fill=BROWN, stroke="none") for x in (10, 12, 14) for y in (10.5, 13.5))
                    ))]),
    2100: ("Find", [A("edit-find")]),
    2101: ("Find next", [A("edit-find"), S(badge_arrow())]),
    2102: ("Replace", [A("edit-find-replace")]),
    2103: ("Insert object", [A("insert-object")]),
    2104: ("Insert image", [A("insert-image")]),
    2105: ("Show all pages", [S(shrunk(0.88, page(2.5, 2.5, 10, 12), page(11.5, 2.5, 10, 12), page(2.5, 15.5, 10, 8),
                                page(11.5, 15.5, 10, 8)))]),
    2106: ("Document rotation", [S(shrunk(0.9, page(7.5, 5.5, 10, 13), arrow("M4,14 A8.5,8.5 0 0 1 16,3.5", GREEN, 1.6,
                                                                   "M18.7,4.2 L15,1.3 L14.6,6.4 Z")))]),
    2107: ("Fit to width", [S(page(5.5, 2.5, 13, 19), arrow("M5,13 H19", BLUE, 1.6, "M2,13 L6,10 V16 Z") +
                              path("M22,13 L18,10 V16 Z", fill=BLUE, stroke=BLUE, width=1))]),
    2108: ("Find in the document", [S(shrunk(0.9, page(2.5, 1.5, 14, 18), page_lines(5, 8, 7, 3, 2.5),
                                      magnifier(14.5, 14.5, 4.5, 4.5)))]),
    # Pictures no toolbar or menu uses: for the application's own buttons and items, drawn for
    # the commands of the drop-down groups that have no picture of their own.
    2109: ("Select (ellipse)", [S(ants("M3.5,12 A8.5,6.5 0 1 0 20.5,12 A8.5,6.5 0 1 0 3.5,12 Z", 1.2, True))]),
    2110: ("Select (lasso)", [S(ants("M12,4 C19,3.5 22,9 18,13.5 C15,17 8,17 5,13 C2.5,9.5 5.5,4.5 12,4 Z", 1.2, True),
                                path("M6,14 C4,17 7,18 6,21.5", stroke=INK, width=1.2))]),
    2111: ("Select (polygon)", [S(ants("M4,18.5 L6.5,5 L15,8.5 L20.5,4 L19,19.5 Z", 1.2, True))]),
    2112: ("Select (magic wand)", [S(ants("M9.5,9.5 H21.5 V21.5 H9.5 Z", 1, True), path("M2.5,21.5 L11,13", stroke=INK,
                                                                                 width=2.4),
                                     sparkle(12.5, 8, 4.5), sparkle(5.5, 5, 2.2))]),
    2113: ("Invert the selection", [S(rect(2.5, 2.5, 19, 19, fill=GREY, stroke=INK),
                                      rect(7.5, 7.5, 9, 9, fill=WHITE, stroke="none"),
                                      ants("M7.5,7.5 H16.5 V16.5 H7.5 Z", 1))]),
    2114: ("Deselect", [S(ants("M3.5,4.5 H18.5 V15.5 H3.5 Z", 1.2, True), badge_cross())]),
    2115: ("Measure a rectangle", [S(rect(6.5, 6.5, 15, 11, fill=LYELLOW, stroke=BROWN),
                                     arrow("M7,3 H21", INK, 1, "M6.5,3 L9,1.5 V4.5 Z") +
                                     path("M21.5,3 L19,1.5 V4.5 Z", fill=INK, stroke=INK, width=0.6),
                                     arrow("M3,7 V17", INK, 1, "M3,6.5 L1.5,9 H4.5 Z") +
                                     path("M3,17.5 L1.5,15 H4.5 Z", fill=INK, stroke=INK, width=0.6))]),
    2116: ("Measure an ellipse", [S(ellipse(12, 12, 9.5, 7, fill=LYELLOW, stroke=BROWN),
                                    arrow("M4.5,12 H19.5", INK, 1, "M3,12 L5.5,10.5 V13.5 Z") +
                                    path("M21,12 L18.5,10.5 V13.5 Z", fill=INK, stroke=INK, width=0.6))]),
    2117: ("Measure a path", [S(shrunk(0.9, path("M3,19 L8,9 L14,15 L21,5", stroke=BROWN, width=1.6),
                                "".join(circle(x, y, 1.7, fill=LYELLOW, stroke=BROWN)
                                        for x, y in ((3, 19), (8, 9), (14, 15), (21, 5)))))]),
    2118: ("Measure an angle", [S(path("M3.5,19.5 H21 M3.5,19.5 L15,5", stroke=BROWN, width=1.6),
                                  path("M13,19.5 A9.5,9.5 0 0 0 9.5,12", fill="none", stroke=INK, width=1.2),
                                  text(15.5, 17.3, "°", 9, fill=INK))]),
    2119: ("Image layer", [S(landscape(2.5, 4.5, 19, 15))]),
    2120: ("Shape layer", [S(rect(2.5, 3.5, 11, 11, fill=LBLUE, stroke=INK), circle(15, 15, 6.5, fill=LORANGE,
                                                                                    stroke=INK))]),
    2121: ("Line layer", [S(arrow("M3.5,20.5 L17,7", BLUE, 2, "M20.5,3.5 L13.5,6.5 L17.5,10.5 Z"))]),
    2122: ("Polyline layer", [S(path("M3,19 L7,6 L14,13 L21,4", stroke=BLUE, width=1.8),
                                "".join(rect(x - 1.5, y - 1.5, 3, 3, fill=WHITE, stroke=INK, width=0.8)
                                        for x, y in ((3, 19), (7, 6), (14, 13), (21, 4))))]),
    2123: ("Angle layer", [S(angle_shape())]),
    2124: ("Text layer", [S(rect(2.5, 2.5, 19, 19, fill=WHITE, stroke=GREY, rx=1), text(12, 18.5, "T", 17,
                                                                                        fill=BLUE))]),
    2125: ("Smudge", [S(shrunk(0.9, path("M3,16 C6,11 9,19 12,14 C15,9 18,17 21,12", stroke=LBLUE, width=4.5),
                        path("M3,16 C6,11 9,19 12,14", stroke=BLUE, width=2.2)))]),
    2126: ("Blur", [S(path("M12,2.5 C15,8 18.5,11 18.5,15 A6.5,6.5 0 0 1 5.5,15 C5.5,11 9,8 12,2.5 Z", fill=LBLUE,
                           stroke=DBLUE), path("M8.5,15 A3.5,3.5 0 0 0 11,18.5", stroke=WHITE, width=1.4))]),
    2127: ("Motion blur", [S(shrunk(0.9, circle(15, 12, 6, fill=LBLUE, stroke=DBLUE),
                             path("M2.5,8.5 H8 M1.5,12 H7.5 M2.5,15.5 H8", stroke=GREY, width=1.5)))]),
    2128: ("Pixelize", [S("".join(rect(3 + i * 6, 3 + j * 6, 6, 6, fill=c, stroke="none")
                                  for (i, j), c in zip(((a, b) for b in range(3) for a in range(3)),
                                                       (LBLUE, BLUE, LBLUE, GREEN, LGREEN, BLUE, LGREEN, GREEN,
                                                        LYELLOW))),
                          rect(2.5, 2.5, 19, 19, stroke=INK))]),
    2129: ("Brightness", [S(circle(12, 12, 4.5, fill=LYELLOW, stroke=ORANGE, width=1.2),
                            "".join(path(f"M{12 + 6.5 * math.cos(math.radians(a)):.2f},"
                                         f"{12 + 6.5 * math.sin(math.radians(a)):.2f} "
                                         f"L{12 + 9.5 * math.cos(math.radians(a)):.2f},"
                                         f"{12 + 9.5 * math.sin(math.radians(a)):.2f}",
                                         stroke=ORANGE, width=1.6) for a in range(0, 360, 45)))]),
    2130: ("Background eraser",
           [S("".join(rect(2 + i * 4, 14 + j * 4, 4, 4, fill=LGREY if (i + j) % 2 else WHITE, stroke="none")
                      for i in range(5) for j in range(2)), rect(2.5, 14.5, 19, 7, stroke=GREY),
              group("rotate(-35 12 9)", rect(4.5, 5.5, 15, 7, fill=PINK, stroke=INK, rx=1.5),
                    rect(4.5, 5.5, 5, 7, fill=LBLUE, stroke=INK, rx=1.5)))]),
    2131: ("Auto-sharpen", [S(path("M12,2.5 L21,20.5 H3 Z", fill=LBLUE, stroke=DBLUE, width=1.2),
                              path("M12,7 L17,18 M12,7 L7,18", stroke=WHITE, width=1.2))]),
    2132: ("Spelling", [A("tools-check-spelling")]),
}


def render(number, size):
    _, stack = PICTURES[number]
    out = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    for layer in stack:
        out = Image.alpha_composite(out, layer.render(size))
    return out


def write_png(img, file):
    os.makedirs(os.path.dirname(file), exist_ok=True)
    img.save(file, "PNG", optimize=True)


def contact_sheet(root, file):
    """All pictures at both sizes on a toolbar-grey ground, twice enlarged, for looking at."""
    cell_w, cell_h, cols = 80, 54, 12
    numbers = sorted(PICTURES)
    rows = (len(numbers) + cols - 1) // cols
    sheet = Image.new("RGBA", (cols * cell_w, rows * cell_h), (224, 224, 224, 255))
    d = ImageDraw.Draw(sheet)
    for i, n in enumerate(numbers):
        x, y = (i % cols) * cell_w, (i // cols) * cell_h
        for k, size in enumerate(SIZES):
            img = Image.open(os.path.join(root, "actions", "res", "toolbar", str(size), f"{n}.png"))
            sheet.alpha_composite(img.convert("RGBA"), (x + 4 + k * 30, y + 4))
        d.text((x + 4, y + 41), str(n), fill=(0, 0, 0, 255))
    sheet = sheet.resize((sheet.width * 2, sheet.height * 2), Image.NEAREST)
    sheet.save(file)


def write_table(root):
    doc = os.path.join(root, "docs", "licences", "toolbar-pictures.md")
    with open(doc, encoding="utf-8") as f:
        text_ = f.read()
    begin, end = "<!-- BEGIN pictures -->", "<!-- END pictures -->"
    rows = ["| number | stands for | source |", "|---|---|---|"]
    for n in sorted(PICTURES):
        what, stack = PICTURES[n]
        srcs = [layer.source() for layer in stack]
        parts = []
        for s in srcs:
            parts.append(f"Adwaita 43: `{s.split(', ')[0]}` (36 px from `{s.split(', ')[1]}`)" if s else "own drawing")
        rows.append(f"| {n} | {what} | {' over '.join(reversed(parts)) if len(parts) > 1 else parts[0]} |")
    head, rest = text_.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(doc, "w", encoding="utf-8") as f:
        f.write(head + begin + "\n" + "\n".join(rows) + "\n" + end + tail)


def main():
    args = sys.argv[1:]
    sheet = None
    if args[:1] == ["--sheet"]:
        sheet = args[1]
        args = args[2:]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    assert sorted(PICTURES) == list(range(2000, 2133)), "every number from 2000 to 2132 needs a picture"
    faults = []
    for n in sorted(PICTURES):
        for size in SIZES:
            img = render(n, size)
            if size == 24:
                # The menus crop the outer ring: our drawings keep it clear, the theme's pictures
                # may only have faint shadow there.
                ring = max(img.getpixel((x, y))[3] for x in range(24) for y in range(24)
                           if x in (0, 23) or y in (0, 23))
                own = all(isinstance(layer, S) for layer in PICTURES[n][1])
                if ring > (0 if own else 63):
                    faults.append(f"{n}: alpha {ring} on the outer ring")
            write_png(img, os.path.join(root, "actions", "res", "toolbar", str(size), f"{n}.png"))
    if faults:
        raise SystemExit("pictures reach into the menus' clear ring:\n" + "\n".join(faults))
    write_table(root)
    if sheet:
        contact_sheet(root, sheet)


if __name__ == "__main__":
    main()
