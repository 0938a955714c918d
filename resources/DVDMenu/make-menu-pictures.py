#!/usr/bin/env python3
"""Makes the pictures of the DVD menu templates listed in ../dvdmenu.plist:

  nomenu/thumbnail.png          the picker's picture for "no menu"
  <design>/background.png       960 x 540 overlay; the photo shows through
                                its transparent window (AlbumPhoto)
  <design>/thumbnail.png        the picker's picture
  <design>/play.png             the Play button drawn on the menu
  <design>/play_normal.png, play_highlighted.png, play_selected.png
                                the button states (few colours, transparent)

for the designs "classic", "filmstrip", "postcard" and "starlight". Their
layouts (photo window, button) must match the entries of ../dvdmenu.plist;
texts and buttons stay inside the title-safe area (the middle 80 percent of
the 960 x 540 picture), photo windows inside the action-safe area (the
middle 90 percent).

Pixels are computed here and written as PNG by ffmpeg. Deterministic.
Usage: resources/DVDMenu/make-menu-pictures.py   (needs python3 and ffmpeg)
"""

import math
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# Layout of the "classic" template, in a 960 x 540 picture, y down.
PHOTO = (80, 90, 480, 320)   # x, y, width, height of the photo window
FRAME = 8                    # white border around it
BUTTON = (690, 330, 140, 60)


def write_png(path, width, height, pixels):
    """pixels: bytearray of width*height RGBA."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
         "-f", "rawvideo", "-pix_fmt", "rgba", "-s", f"{width}x{height}", "-i", "-",
         "-frames:v", "1", "-fflags", "+bitexact", "-flags", "+bitexact", path],
        input=bytes(pixels), check=True)


def canvas(width, height, rgba=(0, 0, 0, 0)):
    return bytearray(rgba) * (width * height)


def put(px, width, x, y, rgba):
    i = 4 * (y * width + x)
    px[i:i + 4] = bytes(rgba)


def mix(a, b, t):
    return tuple(int(round(a[k] + (b[k] - a[k]) * t)) for k in range(len(a)))


def rounded_inside(x, y, w, h, r):
    """Whether (x, y) lies inside a w x h rectangle with corner radius r."""
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def classic_background():
    w, h = 960, 540
    top, bottom = (24, 38, 70), (38, 104, 116)
    px = canvas(w, h)
    px0, py0, pw, ph = PHOTO
    for y in range(h):
        row = mix(top, bottom, y / (h - 1))
        for x in range(w):
            # Soft light from the upper right.
            d = math.hypot((x - 820) / 960, (y - 60) / 540)
            glow = max(0.0, 0.35 - d * 0.45)
            c = mix(row, (255, 240, 210), glow)
            inside_frame = px0 - FRAME <= x < px0 + pw + FRAME and py0 - FRAME <= y < py0 + ph + FRAME
            inside_photo = px0 <= x < px0 + pw and py0 <= y < py0 + ph
            if inside_photo:
                put(px, w, x, y, (0, 0, 0, 0))
            elif inside_frame:
                put(px, w, x, y, (250, 250, 246, 255))
            else:
                # A faint shadow below and right of the frame.
                sx = x - (px0 + pw + FRAME)
                sy = y - (py0 + ph + FRAME)
                in_shadow_x = px0 + 6 <= x < px0 + pw + FRAME + 10 and 0 <= sy < 10
                in_shadow_y = py0 + 6 <= y < py0 + ph + FRAME + 10 and 0 <= sx < 10
                if in_shadow_x or in_shadow_y:
                    c = mix(c, (0, 0, 0), 0.35)
                put(px, w, x, y, c + (255,))
    return w, h, px


def play_button(fill, text_alpha=255):
    """A rounded button with a Play triangle."""
    bw, bh = BUTTON[2], BUTTON[3]
    px = canvas(bw, bh)
    for y in range(bh):
        for x in range(bw):
            if not rounded_inside(x, y, bw, bh, 18):
                continue
            put(px, bw, x, y, fill + (235,))
            # Triangle pointing right, centred.
            tx, ty = x - (bw // 2 - 12), y - bh // 2
            if 0 <= tx <= 30 and abs(ty) <= 18 - tx * 0.6:
                put(px, bw, x, y, (255, 255, 255, text_alpha))
    return bw, bh, px


# The disc's button area is the template's rectangle scaled to DVD pixels
# with its top and height cut down to even numbers, so it can end a few
# pixels short of the rectangle's bottom and right edges; a highlight is
# shown only inside that area. The state pictures stay this far inside.
STATE_INSET = 5


def button_state(color):
    """A subpicture state: a bar under the button in one colour, else clear."""
    bw, bh = BUTTON[2], BUTTON[3]
    px = canvas(bw, bh)
    if color is None:
        return bw, bh, px
    for y in range(bh - 8 - STATE_INSET, bh - STATE_INSET):
        for x in range(6, bw - 6):
            put(px, bw, x, y, color + (255,))
    return bw, bh, px


def thumbnail_from(w, h, px, photo_color=(150, 150, 150)):
    """A 192 x 108 picture: the overlay over a plain photo, scaled down."""
    tw, th = 192, 108
    out = canvas(tw, th, (0, 0, 0, 255))
    for y in range(th):
        for x in range(tw):
            acc = [0, 0, 0]
            for sy in range(5):
                for sx in range(5):
                    i = 4 * ((y * 5 + sy) * w + (x * 5 + sx))
                    a = px[i + 3] / 255
                    for k in range(3):
                        acc[k] += px[i + k] * a + photo_color[k] * (1 - a)
            put(out, tw, x, y, tuple(int(v / 25) for v in acc) + (255,))
    return tw, th, out


def no_menu_thumbnail():
    tw, th = 192, 108
    px = canvas(tw, th)
    for y in range(th):
        for x in range(tw):
            c = mix((40, 40, 48), (70, 70, 80), y / (th - 1))
            # A ring with a bar across it: "no menu".
            d = math.hypot(x - tw / 2, y - th / 2)
            on_ring = 30 <= d <= 36
            u, v = (x - tw / 2), (y - th / 2)
            on_bar = abs(u * 0.7071 + v * 0.7071) <= 3 and d <= 33
            if on_ring or on_bar:
                c = (220, 80, 70)
            put(px, tw, x, y, c + (255,))
    return tw, th, px


# ---- Shared drawing helpers -------------------------------------------------------------------

def over(px, width, x, y, rgba):
    """Composites rgba (straight alpha) over the pixel at (x, y)."""
    i = 4 * (y * width + x)
    a = rgba[3] / 255
    if a <= 0:
        return
    da = px[i + 3] / 255
    oa = a + da * (1 - a)
    for k in range(3):
        px[i + k] = int(round((rgba[k] * a + px[i + k] * da * (1 - a)) / oa))
    px[i + 3] = int(round(oa * 255))


def paste(dst, dw, src, sw, sh, ox, oy):
    for y in range(sh):
        for x in range(sw):
            i = 4 * (y * sw + x)
            if src[i + 3]:
                over(dst, dw, ox + x, oy + y, tuple(src[i:i + 4]))


def noise(x, y, seed=0):
    """A deterministic value in 0..1 for a pixel."""
    n = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 0xFFFF


def landscape(x, y, w, h):
    """A stand-in photo for the thumbnails: sky over green hills."""
    ridge = h * (0.62 + 0.06 * math.sin(x / w * 7.0))
    if y < ridge:
        return mix((92, 150, 215), (200, 225, 240), y / ridge)
    return mix((70, 130, 60), (40, 90, 40), (y - ridge) / max(1, h - ridge))


def thumbnail_of(w, h, px):
    """A 192 x 108 picture: the overlay over the stand-in photo, scaled down."""
    tw, th = 192, 108
    out = canvas(tw, th, (0, 0, 0, 255))
    for y in range(th):
        for x in range(tw):
            acc = [0, 0, 0]
            for sy in range(5):
                for sx in range(5):
                    X, Y = x * 5 + sx, y * 5 + sy
                    i = 4 * (Y * w + X)
                    a = px[i + 3] / 255
                    photo = landscape(X, Y, w, h)
                    for k in range(3):
                        acc[k] += px[i + k] * a + photo[k] * (1 - a)
            put(out, tw, x, y, tuple(int(v / 25) for v in acc) + (255,))
    return tw, th, out


def with_button(w, bg, button, bw, bh, bx, by):
    px = bytearray(bg)
    paste(px, w, button, bw, bh, bx, by)
    return px


def triangle_inside(x, y, cx, cy, size):
    """A Play triangle pointing right, centred on (cx, cy)."""
    tx, ty = x - (cx - size * 0.45), y - cy
    return 0 <= tx <= size and abs(ty) <= size * 0.6 - tx * 0.6


def rounded_ring(x, y, w, h, r, thickness):
    """Whether (x, y) lies on the rim of a rounded w x h rectangle."""
    if not rounded_inside(x, y, w, h, r):
        return False
    t = thickness
    if x < t or y < t or x >= w - t or y >= h - t:
        return True
    return not rounded_inside(x - t, y - t, w - 2 * t, h - 2 * t, max(0, r - t))


def outline_state(w, h, r, thickness, color):
    """A subpicture state: the button's outline in one colour, else clear."""
    px = canvas(w, h)
    if color is None:
        return w, h, px
    i = STATE_INSET
    for y in range(i, h - i):
        for x in range(i, w - i):
            if rounded_ring(x - i, y - i, w - 2 * i, h - 2 * i, max(0, r - i), thickness):
                put(px, w, x, y, color + (255,))
    return w, h, px


def write_design(folder, w, h, background, button, states, button_pos):
    bw, bh, bpx = button
    write_png(os.path.join(HERE, folder, "background.png"), w, h, background)
    write_png(os.path.join(HERE, folder, "thumbnail.png"),
              *thumbnail_of(w, h, with_button(w, background, bpx, bw, bh, *button_pos)))
    write_png(os.path.join(HERE, folder, "play.png"), bw, bh, bpx)
    for name, state in zip(("play_normal.png", "play_highlighted.png", "play_selected.png"), states):
        write_png(os.path.join(HERE, folder, name), *state)


# ---- "Filmstrip": a strip of film across a dark screen; title above it, -------------------------
# subtitle and button below it.

FS_PHOTO = (156, 150, 400, 240)
FS_BUTTON = (724, 428, 140, 56)
AMBER = (245, 197, 66)


def filmstrip_background():
    w, h = 960, 540
    px = canvas(w, h)
    fx, fy, fw, fh = FS_PHOTO
    band_top, band_bottom = 118, 422
    frames = [(fx - fw - 24, fw), (fx, fw), (fx + fw + 24, fw)]
    for y in range(h):
        base = mix((16, 16, 20), (34, 32, 38), y / (h - 1))
        for x in range(w):
            c = base
            if band_top <= y < band_bottom:
                c = (42, 40, 44)
                # Sprocket holes along both edges of the strip.
                for hy in (band_top + 8, band_bottom - 22):
                    if hy <= y < hy + 14 and rounded_inside((x - 8) % 36, y - hy, 20, 14, 3):
                        c = (222, 216, 200)
                in_frame_rows = fy <= y < fy + fh
                for i, (x0, width) in enumerate(frames):
                    if in_frame_rows and x0 <= x < x0 + width:
                        if i == 1:
                            c = None
                        else:
                            # The unexposed frames either side.
                            c = mix((70, 58, 40), (36, 32, 28), (y - fy) / fh)
            if c is None:
                put(px, w, x, y, (0, 0, 0, 0))
            else:
                # A thin amber rule above the title.
                if 96 <= x < 240 and 44 <= y < 47:
                    c = AMBER
                put(px, w, x, y, c + (255,))
    return w, h, px


def filmstrip_button():
    bw, bh = FS_BUTTON[2], FS_BUTTON[3]
    px = canvas(bw, bh)
    for y in range(bh):
        for x in range(bw):
            if not rounded_inside(x, y, bw, bh, 10):
                continue
            if rounded_ring(x, y, bw, bh, 10, 3) or triangle_inside(x, y, bw // 2, bh // 2, 26):
                put(px, bw, x, y, AMBER + (255,))
            else:
                put(px, bw, x, y, (20, 20, 22, 200))
    return bw, bh, px


def filmstrip():
    w, h, bg = filmstrip_background()
    bw, bh = FS_BUTTON[2], FS_BUTTON[3]
    states = [outline_state(bw, bh, 10, 5, None), outline_state(bw, bh, 10, 5, (255, 255, 255)),
              outline_state(bw, bh, 10, 5, AMBER)]
    write_design("filmstrip", w, h, bg, filmstrip_button(), states, FS_BUTTON[:2])


# ---- "Postcard": cream card with an airmail border; texts on the left, ----------------------------
# the photo on the right.

PC_PHOTO = (500, 84, 372, 279)
PC_BUTTON = (96, 410, 150, 56)
PC_RED = (176, 58, 46)
PC_BROWN = (90, 58, 34)
PC_PAPER = (242, 234, 216)


def postcard_background():
    w, h = 960, 540
    px = canvas(w, h)
    x0, y0, pw, ph = PC_PHOTO
    border = 12
    for y in range(h):
        for x in range(w):
            # Airmail stripes along the edge.
            edge = min(x, y, w - 1 - x, h - 1 - y)
            if edge < 14:
                band = ((x + y) // 22) % 3
                c = (PC_RED, PC_PAPER, (40, 70, 140))[band]
                put(px, w, x, y, c + (255,))
                continue
            d = math.hypot((x - w / 2) / w, (y - h / 2) / h)
            c = mix(PC_PAPER, (224, 210, 184), min(1.0, d * 1.4))
            g = int((noise(x, y) - 0.5) * 8)
            c = tuple(max(0, min(255, v + g)) for v in c)
            # The card's divider and the address lines.
            if 468 <= x < 470 and 70 <= y < 470 and (y // 8) % 2 == 0:
                c = (190, 170, 140)
            if 96 <= x < 440 and y in (260, 261, 300, 301, 340, 341):
                c = (210, 195, 170)
            # Shadow, white border and window of the photo.
            if x0 - border + 8 <= x < x0 + pw + border + 8 and y0 - border + 10 <= y < y0 + ph + border + 10:
                c = mix(c, (60, 40, 20), 0.25)
            if x0 - border <= x < x0 + pw + border and y0 - border <= y < y0 + ph + border:
                c = (252, 250, 244)
            if x0 <= x < x0 + pw and y0 <= y < y0 + ph:
                put(px, w, x, y, (0, 0, 0, 0))
            else:
                put(px, w, x, y, c + (255,))
    return w, h, px


def postcard_button():
    bw, bh = PC_BUTTON[2], PC_BUTTON[3]
    px = canvas(bw, bh)
    for y in range(bh):
        for x in range(bw):
            if not rounded_inside(x, y, bw, bh, 8):
                continue
            inner_line = rounded_ring(x - 5, y - 5, bw - 10, bh - 10, 5, 2) if 5 <= x < bw - 5 and 5 <= y < bh - 5 else False
            if inner_line or triangle_inside(x, y, bw // 2, bh // 2, 24):
                put(px, bw, x, y, PC_PAPER + (255,))
            else:
                put(px, bw, x, y, PC_RED + (255,))
    return bw, bh, px


def corner_state(color):
    """Four corner brackets around the button."""
    bw, bh = PC_BUTTON[2], PC_BUTTON[3]
    px = canvas(bw, bh)
    if color is None:
        return bw, bh, px
    arm, t, i = 22, 5, STATE_INSET
    for y in range(i, bh - i):
        for x in range(i, bw - i):
            near_x = x < i + arm or x >= bw - i - arm
            near_y = y < i + arm or y >= bh - i - arm
            on_edge_x = x < i + t or x >= bw - i - t
            on_edge_y = y < i + t or y >= bh - i - t
            if (on_edge_x and near_y) or (on_edge_y and near_x):
                put(px, bw, x, y, color + (255,))
    return bw, bh, px


def postcard():
    w, h, bg = postcard_background()
    states = [corner_state(None), corner_state(PC_BROWN), corner_state(PC_RED)]
    write_design("postcard", w, h, bg, postcard_button(), states, PC_BUTTON[:2])


# ---- "Starlight": a night sky; the photo in a glowing window, the texts ---------------------------
# and the button centred under it.

SL_PHOTO = (280, 60, 400, 240)
SL_BUTTON = (410, 418, 140, 56)
SL_GLOW = (190, 210, 255)


def starlight_background():
    w, h = 960, 540
    px = canvas(w, h)
    x0, y0, pw, ph = SL_PHOTO
    radius = 16
    for y in range(h):
        for x in range(w):
            d = math.hypot((x - 480) / 700, (y - 200) / 420)
            c = mix((46, 38, 100), (8, 10, 30), min(1.0, d * 1.6))
            # Stars: a few in every thousand pixels, brighter ones rarer.
            n = noise(x, y, 7)
            if n > 0.9975:
                c = mix(c, (255, 255, 240), 0.4 + (n - 0.9975) * 240)
            inside = x0 <= x < x0 + pw and y0 <= y < y0 + ph and rounded_inside(x - x0, y - y0, pw, ph, radius)
            if inside:
                put(px, w, x, y, (0, 0, 0, 0))
                continue
            # The window's rim and its glow, following its rounded corners.
            dx = max(x0 + radius - x, 0, x - (x0 + pw - 1 - radius))
            dy = max(y0 + radius - y, 0, y - (y0 + ph - 1 - radius))
            dist = max(0.0, math.hypot(dx, dy) - radius)
            if dist <= 3:
                c = SL_GLOW
            elif dist < 18:
                c = mix(c, SL_GLOW, 0.45 * (1 - dist / 18) ** 2)
            put(px, w, x, y, c + (255,))
    return w, h, px


def starlight_button():
    bw, bh = SL_BUTTON[2], SL_BUTTON[3]
    r = bh // 2
    px = canvas(bw, bh)
    for y in range(bh):
        for x in range(bw):
            if not rounded_inside(x, y, bw, bh, r):
                continue
            if rounded_ring(x, y, bw, bh, r, 2) or triangle_inside(x, y, bw // 2, bh // 2, 24):
                put(px, bw, x, y, (255, 255, 255, 255))
            else:
                put(px, bw, x, y, (120, 140, 220, 90))
    return bw, bh, px


def starlight():
    w, h, bg = starlight_background()
    bw, bh = SL_BUTTON[2], SL_BUTTON[3]
    r = bh // 2
    states = [outline_state(bw, bh, r, 5, None), outline_state(bw, bh, r, 5, (120, 190, 255)),
              outline_state(bw, bh, r, 5, (255, 214, 102))]
    write_design("starlight", w, h, bg, starlight_button(), states, SL_BUTTON[:2])


def main():
    write_png(os.path.join(HERE, "nomenu", "thumbnail.png"), *no_menu_thumbnail())
    w, h, bg = classic_background()
    write_png(os.path.join(HERE, "classic", "background.png"), w, h, bg)
    # The thumbnail also shows the Play button where the menu has it.
    bw, bh, button = play_button((196, 120, 52))
    with_button = bytearray(bg)
    for y in range(bh):
        for x in range(bw):
            i = 4 * (y * bw + x)
            if button[i + 3]:
                a = button[i + 3] / 255
                j = 4 * ((BUTTON[1] + y) * w + BUTTON[0] + x)
                for k in range(3):
                    with_button[j + k] = int(button[i + k] * a + with_button[j + k] * (1 - a))
                with_button[j + 3] = 255
    write_png(os.path.join(HERE, "classic", "thumbnail.png"), *thumbnail_from(w, h, with_button))
    write_png(os.path.join(HERE, "classic", "play.png"), bw, bh, button)
    write_png(os.path.join(HERE, "classic", "play_normal.png"), *button_state(None))
    write_png(os.path.join(HERE, "classic", "play_highlighted.png"), *button_state((255, 220, 60)))
    write_png(os.path.join(HERE, "classic", "play_selected.png"), *button_state((90, 200, 255)))
    filmstrip()
    postcard()
    starlight()


if __name__ == "__main__":
    main()
