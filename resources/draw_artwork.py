#!/usr/bin/python3
"""Draws the program's artwork and writes it beside this script.

    /usr/bin/python3 resources/draw_artwork.py

Needs python3-pil and fonts-wqy-zenhei. Every picture is drawn from
primitives with fixed seeds, so each run writes the same files:

    sky.jpg         1024 x 100  banner and status-line background
    symptom.jpg      142 x 93   folders that show the recycle-bin icon
    pay_button.bmp   150 x 37   8 bits per pixel, 256-colour palette
    fixer.ico        48 x 48 x 4 bpp, 32 x 32 x 32 bpp, 16 x 16 x 24 bpp
"""

import io
import math
import os
import random
import struct

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"


def font(size):
    return ImageFont.truetype(CJK_FONT, size)


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def vertical_gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", size)
    d = ImageDraw.Draw(img)
    for y in range(h):
        d.line([(0, y), (w - 1, y)], fill=lerp(top, bottom, y / max(h - 1, 1)))
    return img


def shaded_ball(diameter, light, dark, factor=4):
    """A lit sphere (RGBA): concentric discs drifting towards the light."""
    big = diameter * factor
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    steps = 40
    for i in range(steps):
        t = i / (steps - 1)
        r = big / 2 * (1 - 0.75 * t)
        cx = big / 2 - big * 0.18 * t
        cy = big / 2 - big * 0.18 * t
        d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=lerp(dark, light, t) + (255,))
    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).ellipse([0, 0, big - 1, big - 1], fill=255)
    img.putalpha(mask)
    return img.resize((diameter, diameter), Image.LANCZOS)


# --- P1: the sky ------------------------------------------------------------
# Only the top-left 600 x 72 (banner, white text centred) and 600 x 30
# (status line, black text centred) are shown: the sky stays a mid blue there,
# lighter at the top for the black text, and the clouds and planets keep away
# from the middle where both texts sit.


def cloud(rng, layer, x, y, width, height, alpha):
    """Overlapping puffs on a flat base; blurred afterwards by the caller."""
    d = ImageDraw.Draw(layer)
    puffs = max(4, width // 14)
    for _ in range(puffs):
        r = rng.uniform(height * 0.18, height * 0.32)
        cx = x + rng.uniform(r * 1.4, width - r * 1.4)
        cy = y + rng.uniform(height * 0.4, height * 0.6)
        d.ellipse([cx - r * 1.4, cy - r, cx + r * 1.4, cy + r], fill=alpha)
    d.rectangle([x + width * 0.12, y + height * 0.55, x + width * 0.88, y + height * 0.75], fill=alpha)


def draw_sky():
    w, h = 1024, 100
    rng = random.Random(2202)
    sky = vertical_gradient((w, h), (112, 170, 228), (38, 92, 172))
    # Deeper towards the right, where the picture is never shown anyway.
    shade = Image.linear_gradient("L").rotate(90).resize((w, h))
    sky = Image.composite(Image.new("RGB", (w, h), (30, 70, 150)), sky,
                          shade.point(lambda v: v * 60 // 255))

    # Faint stars high in the sky.
    d = ImageDraw.Draw(sky)
    for _ in range(70):
        x, y = rng.randrange(w), rng.randrange(h)
        if 150 < x < 460:
            continue
        v = rng.randrange(170, 235)
        d.point((x, y), fill=(v, v, 255))

    # Soft clouds: a band low down and a few larger ones away from the text.
    white = Image.new("RGB", (w, h), (255, 255, 255))
    for (x, y, cw, ch, a) in [(-30, 58, 230, 60, 150), (170, 70, 300, 50, 110),
                              (440, 60, 220, 55, 140), (620, 30, 260, 70, 170),
                              (860, 50, 200, 60, 150), (480, -18, 140, 40, 80)]:
        layer = Image.new("L", (w, h), 0)
        cloud(rng, layer, x, y, cw, ch, a)
        sky = Image.composite(white, sky, layer.filter(ImageFilter.GaussianBlur(ch / 7)))

    # A ringed planet on the left of the banner, a small red one on its right,
    # and a pale moon further out.
    planets = [(78, 36, 40, (255, 222, 160), (170, 105, 50), True),
               (545, 22, 18, (255, 170, 140), (150, 50, 40), False),
               (790, 40, 30, (235, 240, 255), (120, 130, 170), False)]
    for (cx, cy, dia, light, dark, ringed) in planets:
        glow = Image.new("L", (w, h), 0)
        r = dia * 0.75
        ImageDraw.Draw(glow).ellipse([cx - r, cy - r, cx + r, cy + r], fill=70)
        sky = Image.composite(white, sky, glow.filter(ImageFilter.GaussianBlur(6)))
        ball = shaded_ball(dia, light, dark)
        sky.paste(ball, (cx - dia // 2, cy - dia // 2), ball)
        if ringed:
            sky = draw_ring(sky, cx, cy, dia)
    return sky


def draw_ring(sky, cx, cy, dia, factor=4):
    """A tilted ring whose back half is hidden behind the planet."""
    w, h = sky.size
    rw, rh = dia * 0.95, dia * 0.28
    big = Image.new("L", (w * factor, h * factor), 0)
    d = ImageDraw.Draw(big)
    box = [(cx - rw) * factor, (cy - rh) * factor, (cx + rw) * factor, (cy + rh) * factor]
    d.ellipse(box, outline=230, width=3 * factor)
    # Hide the part of the ring behind the planet (its upper half over the disc).
    r = dia / 2 * factor
    cover = Image.new("L", big.size, 0)
    cd = ImageDraw.Draw(cover)
    cd.ellipse([cx * factor - r, cy * factor - r, cx * factor + r, cy * factor + r], fill=255)
    cd.rectangle([0, cy * factor, w * factor, h * factor], fill=0)
    big = ImageChops.subtract(big, cover)
    big = big.rotate(-14, center=(cx * factor, cy * factor), resample=Image.BICUBIC)
    mask = big.resize((w, h), Image.LANCZOS)
    return Image.composite(Image.new("RGB", (w, h), (250, 225, 180)), sky, mask)


# --- P2: the symptom --------------------------------------------------------
# A small file-manager window: two of its folders show the recycle-bin icon.
# The lowest 12 rows are cut off when shown, so only the status bar is there.

FACTOR = 4


def folder_icon(size):
    s = size * FACTOR
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = s / 16
    d.rounded_rectangle([1 * u, 3 * u, 7 * u, 6 * u], radius=u, fill=(214, 160, 40), outline=(150, 100, 20), width=int(u / 2))
    d.rounded_rectangle([1 * u, 4.5 * u, 15 * u, 14 * u], radius=u, fill=(236, 190, 70), outline=(150, 100, 20), width=int(u / 2))
    d.rectangle([1.5 * u, 5.5 * u, 14.5 * u, 7 * u], fill=(252, 224, 130))
    return img.resize((size, size), Image.LANCZOS)


def bin_icon(size):
    s = size * FACTOR
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = s / 16
    edge = (60, 70, 90)
    # Body: a can that narrows to the bottom, with ribs.
    d.polygon([(3 * u, 4.5 * u), (13 * u, 4.5 * u), (11.8 * u, 15 * u), (4.2 * u, 15 * u)],
              fill=(170, 190, 215), outline=edge)
    for x0, x1 in [(5.6, 5.9), (8, 8), (10.4, 10.1)]:
        d.line([(x0 * u, 6 * u), (x1 * u, 13.8 * u)], fill=(95, 115, 145), width=int(u))
    # Lid with its handle.
    d.rounded_rectangle([2 * u, 2.8 * u, 14 * u, 4.6 * u], radius=u / 2, fill=(205, 220, 238), outline=edge, width=int(u / 2))
    d.rectangle([6.5 * u, 1.4 * u, 9.5 * u, 2.8 * u], outline=edge, width=int(u / 2))
    # The green recycling mark on the body.
    cx, cy, r = 8 * u, 9.8 * u, 2.2 * u
    for k in range(3):
        a = math.radians(90 + 120 * k)
        b = math.radians(90 + 120 * (k + 1))
        p = (cx + r * math.cos(a), cy - r * math.sin(a))
        q = (cx + r * math.cos(b), cy - r * math.sin(b))
        d.line([p, q], fill=(40, 150, 60), width=int(u * 0.9))
    return img.resize((size, size), Image.LANCZOS)


def document_icon(size, band):
    s = size * FACTOR
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = s / 16
    d.polygon([(3 * u, 1 * u), (10 * u, 1 * u), (13 * u, 4 * u), (13 * u, 15 * u), (3 * u, 15 * u)],
              fill=(255, 255, 255), outline=(110, 110, 120))
    d.polygon([(10 * u, 1 * u), (10 * u, 4 * u), (13 * u, 4 * u)], fill=(210, 210, 220), outline=(110, 110, 120))
    d.rectangle([3.5 * u, 9 * u, 12.5 * u, 12 * u], fill=band)
    for y in (5.5, 7):
        d.line([(5 * u, y * u), (9 * u, y * u)], fill=(160, 160, 170), width=int(u / 2))
    return img.resize((size, size), Image.LANCZOS)


def draw_symptom():
    w, h = 142, 93
    img = Image.new("RGB", (w, h), (255, 255, 255))
    d = ImageDraw.Draw(img)
    small = font(10)

    # Frame and title bar.
    title = vertical_gradient((w, 12), (40, 110, 230), (10, 60, 190))
    img.paste(title, (0, 0))
    d.text((16, 0), "我的电脑 (E:)", font=small, fill=(255, 255, 255))
    drive = folder_icon(10)
    img.paste(drive, (3, 1), drive)
    for i, colour in enumerate([(225, 80, 50), (60, 120, 230), (60, 120, 230)]):
        x = w - 11 - i * 10
        d.rounded_rectangle([x, 2, x + 8, 10], radius=2, fill=colour, outline=(255, 255, 255))
    d.line([(w - 9, 4), (w - 5, 8)], fill=(255, 255, 255))
    d.line([(w - 5, 4), (w - 9, 8)], fill=(255, 255, 255))
    d.rectangle([w - 19, 4, w - 15, 8], outline=(255, 255, 255))   # maximise
    d.line([(w - 29, 8), (w - 25, 8)], fill=(255, 255, 255))       # minimise

    # Menu bar.
    d.rectangle([0, 12, w - 1, 22], fill=(236, 233, 216))
    d.text((4, 12), "文件  编辑  查看  工具", font=small, fill=(0, 0, 0))
    d.line([(0, 22), (w - 1, 22)], fill=(190, 185, 170))

    # Task pane on the left.
    pane = vertical_gradient((34, h - 23 - 12), (120, 150, 225), (170, 190, 240))
    img.paste(pane, (0, 23))
    d.rounded_rectangle([3, 27, 30, 45], radius=2, fill=(230, 236, 252))
    for y in (31, 35, 39):
        d.line([(6, y), (26, y)], fill=(120, 140, 190))
    d.rounded_rectangle([3, 50, 30, 66], radius=2, fill=(230, 236, 252))
    for y in (54, 58, 62):
        d.line([(6, y), (23, y)], fill=(120, 140, 190))

    # Icons: two healthy folders, two folders that show the recycle bin, and
    # two documents.
    tiny = font(9)
    items = [(folder_icon, "文档"), (bin_icon, "照片"), (folder_icon, "音乐"),
             (bin_icon, "资料"), (lambda s: document_icon(s, (60, 100, 200)), "a.doc"),
             (lambda s: document_icon(s, (200, 50, 40)), "b.pdf")]
    col_x = [38, 64, 90, 116]
    for i, (make, label) in enumerate(items):
        x = col_x[i % 4]
        y = 25 + (i // 4) * 28
        icon = make(18)
        img.paste(icon, (x + 3, y), icon)
        tw = d.textlength(label, font=tiny)
        d.text((x + 12 - tw / 2, y + 18), label, font=tiny, fill=(0, 0, 0))
    # The two disguised folders are selected, as a user clicking on them would.
    for i in (1, 3):
        x, y = col_x[i], 25
        d.rectangle([x + 1, y - 1, x + 23, y + 28], outline=(50, 100, 210))

    # Status bar (cut off when shown).
    d.rectangle([0, h - 12, w - 1, h - 1], fill=(236, 233, 216))
    d.line([(0, h - 12), (w - 1, h - 12)], fill=(190, 185, 170))
    d.text((4, h - 12), "6 个对象", font=tiny, fill=(0, 0, 0))
    d.rectangle([0, 0, w - 1, h - 1], outline=(0, 45, 150))
    return img


# --- B1: the pay button -----------------------------------------------------
# Orange, curved corners, "资助" and "Donate" around a made-up payment logo:
# a coin with a heart. The corners show the button-face colour.

BUTTON_FACE = (240, 240, 240)


def draw_pay_button():
    w, h, f = 150, 37, 4
    img = Image.new("RGB", (w * f, h * f), BUTTON_FACE)
    d = ImageDraw.Draw(img)
    box = [f // 2, f // 2, w * f - f // 2 - 1, h * f - f // 2 - 1]
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=12 * f, fill=255)
    body = vertical_gradient(img.size, (255, 178, 70), (232, 110, 10))
    img = Image.composite(body, img, mask)
    d = ImageDraw.Draw(img)
    # A gloss on the upper half.
    gloss = Image.new("L", img.size, 0)
    ImageDraw.Draw(gloss).rounded_rectangle([4 * f, 2 * f, w * f - 4 * f, 17 * f], radius=9 * f, fill=70)
    img = Image.composite(Image.new("RGB", img.size, (255, 255, 255)), img, gloss.filter(ImageFilter.GaussianBlur(2 * f)))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius=12 * f, outline=(180, 80, 0), width=f)

    # The logo: a white coin with an orange heart.
    cx, cy, r = 75 * f, 18.5 * f, 14 * f
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(255, 255, 255), outline=(200, 95, 0), width=f)
    d.ellipse([cx - r + 3 * f, cy - r + 3 * f, cx + r - 3 * f, cy + r - 3 * f], outline=(250, 170, 70), width=f)
    hr = 4.2 * f
    d.ellipse([cx - 2 * hr, cy - 1.4 * hr, cx, cy + 0.6 * hr], fill=(240, 100, 0))
    d.ellipse([cx, cy - 1.4 * hr, cx + 2 * hr, cy + 0.6 * hr], fill=(240, 100, 0))
    d.polygon([(cx - 1.93 * hr, cy + 0.0 * hr), (cx + 1.93 * hr, cy + 0.0 * hr), (cx, cy + 2.3 * hr)], fill=(240, 100, 0))

    # Lettering with a darker shadow, so it stays crisp on the orange.
    def lettering(text, centre_x, size):
        fnt = font(size * f)
        tw = d.textlength(text, font=fnt)
        x, y = centre_x * f - tw / 2, cy - size * f * 0.55
        d.text((x + f, y + f), text, font=fnt, fill=(160, 60, 0))
        d.text((x, y), text, font=fnt, fill=(255, 255, 255), stroke_width=f // 3, stroke_fill=(255, 255, 255))

    lettering("资助", 32, 17)
    lettering("Donate", 119, 14)
    small = img.resize((w, h), Image.LANCZOS)
    return small.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)


def bmp_8bit(img):
    """A BMP with a BITMAPINFOHEADER and a full 256-entry palette."""
    w, h = img.size
    palette = img.getpalette()[: 256 * 3]
    palette += [0] * (256 * 3 - len(palette))
    stride = (w + 3) & ~3
    pixels = img.tobytes()
    rows = b"".join(pixels[y * w:(y + 1) * w] + b"\0" * (stride - w) for y in reversed(range(h)))
    quads = b"".join(bytes((palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], 0)) for i in range(256))
    offset = 14 + 40 + len(quads)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return head + info + quads + rows


# --- The program icon -------------------------------------------------------
# A blue shield with a red cross: 48 x 48 in the 16 standard colours with the
# letters "CV" (Corvane), 32 x 32 with alpha, 16 x 16 at 24 bits.

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]

# Hand-set letters for the 48 x 48 image: at this size a font blurs.
GLYPH_C = ["..######..",
           ".########.",
           "###....###",
           "###.......",
           "###.......",
           "###.......",
           "###.......",
           "###.......",
           "###....###",
           ".########.",
           "..######.."]
GLYPH_V = ["###....###",
           "###....###",
           "###....###",
           ".###..###.",
           ".###..###.",
           ".###..###.",
           "..######..",
           "..######..",
           "...####...",
           "...####...",
           "....##...."]


def shield_points(size, inset=0.0):
    s, i = size, inset
    # Clockwise from the top centre; the first five points are the right half.
    return [(s * 0.50, s * 0.03 + i), (s * 0.62, s * 0.04 + i), (s * 0.92 - i, s * 0.12 + i),
            (s * 0.92 - i, s * 0.50), (s * 0.84 - i, s * 0.70), (s * 0.50, s * 0.98 - i * 1.4),
            (s * 0.16 + i, s * 0.70), (s * 0.08 + i, s * 0.50), (s * 0.08 + i, s * 0.12 + i),
            (s * 0.38, s * 0.04 + i)]


def icon_48():
    """Indices into VGA16 and a transparency mask, drawn without smoothing."""
    s = 48
    img = Image.new("P", (s, s), 0)
    img.putpalette([c for rgb in VGA16 for c in rgb])
    mask = Image.new("1", (s, s), 0)
    d = ImageDraw.Draw(img)
    ImageDraw.Draw(mask).polygon(shield_points(s - 1), fill=1, outline=1)
    d.polygon(shield_points(s - 1), fill=0, outline=0)            # black rim
    d.polygon(shield_points(s - 1, 2), fill=15)                    # white band
    field = shield_points(s - 1, 4)
    d.polygon(field, fill=12)                                      # blue field,
    d.polygon([(24, field[0][1])] + field[5:], fill=4)             # navy on the left
    # The red cross in the upper half, outlined in white.
    d.rectangle([20, 5, 27, 22], fill=15)
    d.rectangle([16, 10, 31, 17], fill=15)
    d.rectangle([21, 6, 26, 21], fill=9)
    d.rectangle([17, 11, 30, 16], fill=9)
    # "CV" below it.
    for glyph, x0 in ((GLYPH_C, 12), (GLYPH_V, 25)):
        for row, line in enumerate(glyph):
            for col, ch in enumerate(line):
                if ch == "#":
                    img.putpixel((x0 + col, 24 + row), 11)
    return img, mask


def icon_smooth(size):
    """An RGBA shield with a cross, drawn large and scaled down."""
    f = 8
    s = size * f
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.polygon(shield_points(s - 1), fill=(20, 30, 70, 255))
    d.polygon(shield_points(s - 1, s * 0.05), fill=(255, 255, 255, 255))
    inner = Image.new("L", (s, s), 0)
    ImageDraw.Draw(inner).polygon(shield_points(s - 1, s * 0.1), fill=255)
    field = vertical_gradient((s, s), (70, 140, 240), (15, 45, 150)).convert("RGBA")
    img.paste(field, (0, 0), inner)
    arm, length = s * 0.16, s * 0.22
    cx, cy = s * 0.5, s * 0.45
    for grow, colour in ((s * 0.05, (255, 255, 255, 255)), (0, (225, 30, 30, 255))):
        d.rectangle([cx - arm / 2 - grow, cy - length - grow, cx + arm / 2 + grow, cy + length + grow], fill=colour)
        d.rectangle([cx - length - grow, cy - arm / 2 - grow, cx + length + grow, cy + arm / 2 + grow], fill=colour)
    return img.resize((size, size), Image.LANCZOS)


def and_mask_rows(opaque, w, h):
    """The 1-bpp AND mask, bottom-up: bit set where the image is transparent."""
    stride = ((w + 31) // 32) * 4
    out = b""
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            if not opaque(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        out += bytes(row)
    return out


def icon_image(w, h, bits, palette, xor_rows, mask):
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, bits, 0, len(xor_rows) + len(mask), 0, 0,
                       len(palette) // 4, 0)
    return info + palette + xor_rows + mask


def write_icon(path):
    images = []  # (width, height, colour count, bits, data)

    img48, mask48 = icon_48()
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA16)
    idx = img48.tobytes()
    stride = ((48 * 4 + 31) // 32) * 4
    rows = b""
    for y in reversed(range(48)):
        row = bytearray(stride)
        for x in range(0, 48, 2):
            row[x // 2] = (idx[y * 48 + x] << 4) | idx[y * 48 + x + 1]
        rows += bytes(row)
    mask = and_mask_rows(lambda x, y: mask48.getpixel((x, y)), 48, 48)
    images.append((48, 48, 16, 4, icon_image(48, 48, 4, pal, rows, mask)))

    img32 = icon_smooth(32)
    rows = b"".join(bytes((b, g, r, a)) for y in reversed(range(32))
                    for (r, g, b, a) in (img32.getpixel((x, y)) for x in range(32)))
    mask = and_mask_rows(lambda x, y: img32.getpixel((x, y))[3] >= 128, 32, 32)
    images.append((32, 32, 0, 32, icon_image(32, 32, 32, b"", rows, mask)))

    img16 = icon_smooth(16)
    stride = ((16 * 24 + 31) // 32) * 4
    rows = b""
    for y in reversed(range(16)):
        row = bytearray()
        for x in range(16):
            r, g, b, a = img16.getpixel((x, y))
            row += bytes((b, g, r)) if a >= 128 else b"\0\0\0"
        rows += bytes(row) + b"\0" * (stride - len(row))
    mask = and_mask_rows(lambda x, y: img16.getpixel((x, y))[3] >= 128, 16, 16)
    images.append((16, 16, 0, 24, icon_image(16, 16, 24, b"", rows, mask)))

    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for (w, h, colours, bits, data) in images:
        out += struct.pack("<BBBBHHII", w, h, colours, 0, 1, bits, len(data), offset + len(body))
        body += data
    with open(path, "wb") as fh:
        fh.write(out + body)


def save_jpeg(img, path):
    # No timestamps or other varying metadata: the same bytes every run.
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=90, optimize=True, subsampling="4:2:0")
    with open(path, "wb") as fh:
        fh.write(buf.getvalue())


def main():
    save_jpeg(draw_sky(), os.path.join(HERE, "sky.jpg"))
    save_jpeg(draw_symptom(), os.path.join(HERE, "symptom.jpg"))
    with open(os.path.join(HERE, "pay_button.bmp"), "wb") as fh:
        fh.write(bmp_8bit(draw_pay_button()))
    write_icon(os.path.join(HERE, "fixer.ico"))


if __name__ == "__main__":
    main()
