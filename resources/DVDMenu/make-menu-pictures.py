#!/usr/bin/env python3
"""Makes the pictures of the DVD menu templates listed in ../dvdmenu.plist:

  nomenu/thumbnail.png          the picker's picture for "no menu"
  classic/background.png        960 x 540 overlay; the photo shows through
                                its transparent window (AlbumPhoto)
  classic/thumbnail.png         the picker's picture
  classic/play.png              the Play button drawn on the menu
  classic/play_normal.png, play_highlighted.png, play_selected.png
                                the button states (few colours, transparent)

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


def button_state(color):
    """A subpicture state: a bar under the button in one colour, else clear."""
    bw, bh = BUTTON[2], BUTTON[3]
    px = canvas(bw, bh)
    if color is None:
        return bw, bh, px
    for y in range(bh - 8, bh):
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


if __name__ == "__main__":
    main()
