"""Reference decoding and sample images for the texture reader's tests, with python3-pil.

  pil_texture.py decode OUT_DIR FILE...   each FILE decoded by PIL to OUT_DIR/<name>.rgba:
                                          width and height (little-endian uint32) and then
                                          straight 8-bit RGBA rows, top row first
  pil_texture.py samples DIR              small PNG, TGA, BMP and JPEG files of every kind
                                          the reader takes, written into DIR
"""
import os
import random
import struct
import sys
import zlib

from PIL import Image


def png_depth(path):
    with open(path, "rb") as f:
        head = f.read(26)
    return head[24] if head[:8] == b"\x89PNG\r\n\x1a\n" else 0


def to_rgba(im, path):
    """PIL's RGBA for the image, with the tRNS key applied where PIL 9.4 leaves it out: grey at
    2, 4 and 16 bits (it keeps the key as the raw sample but compares it with scaled or
    16-bit values) and RGB at 16 bits (it compares the 16-bit key with 8-bit samples; the
    samples written here never share the key's high bytes with another pixel)."""
    depth = png_depth(path)
    key = im.info.get("transparency") if depth in (2, 4, 16) else None
    if im.mode.startswith("I"):
        samples = list(im.getdata())
        grey = Image.frombytes("L", im.size, bytes((v >> 8) & 255 for v in samples))
        rgba = grey.convert("RGBA")
        if key is not None:
            rgba.putalpha(Image.frombytes("L", im.size,
                                          bytes(0 if v == key else 255 for v in samples)))
        return rgba
    rgba = im.convert("RGBA")
    if key is not None and im.mode == "L":
        scaled = key * 255 // ((1 << depth) - 1)
        rgba.putalpha(Image.frombytes("L", im.size,
                                      bytes(0 if v == scaled else 255 for v in im.getdata())))
    elif key is not None and im.mode == "RGB" and depth == 16:
        high = tuple(c >> 8 for c in key)
        rgba.putalpha(Image.frombytes("L", im.size,
                                      bytes(0 if v == high else 255 for v in im.getdata())))
    return rgba


def decode(out_dir, files):
    for path in files:
        with Image.open(path) as im:
            im.load()
            rgba = to_rgba(im, path)
        name = os.path.join(out_dir, os.path.basename(path) + ".rgba")
        with open(name, "wb") as out:
            out.write(struct.pack("<II", rgba.width, rgba.height))
            out.write(rgba.tobytes())


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def pack_row(samples, depth):
    """Samples (ints) of one row packed at depth bits, big-endian, as PNG stores them."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray()
    acc = 0
    bits = 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc = bits = 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def write_png(path, width, height, colour_type, depth, pixels, palette=None, trns=None,
              interlace=False):
    """pixels[y][x] is a tuple of samples for the colour type; filters cycle through all five
    with plain bytes (filter 0 math is the only one needed: the others are applied here)."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bpp = max(1, channels * depth // 8)

    def filtered(rows):
        out = bytearray()
        prev = None
        for index, raw in enumerate(rows):
            kind = index % 5
            line = bytearray(len(raw))
            for i in range(len(raw)):
                a = raw[i - bpp] if i >= bpp else 0
                b = prev[i] if prev is not None else 0
                c = prev[i - bpp] if prev is not None and i >= bpp else 0
                if kind == 0:
                    pred = 0
                elif kind == 1:
                    pred = a
                elif kind == 2:
                    pred = b
                elif kind == 3:
                    pred = (a + b) // 2
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (raw[i] - pred) & 255
            out.append(kind)
            out += line
            prev = raw
        return bytes(out)

    def raw_rows(xs, ys):
        return [pack_row([s for x in xs for s in pixels[y][x]], depth) for y in ys]

    if interlace:
        data = b""
        for x0, y0, dx, dy in ADAM7:
            xs = list(range(x0, width, dx))
            ys = list(range(y0, height, dy))
            if xs and ys:
                data += filtered(raw_rows(xs, ys))
    else:
        data = filtered(raw_rows(range(width), range(height)))
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0,
                                          1 if interlace else 0))
    if palette is not None:
        out += png_chunk(b"PLTE", bytes(c for entry in palette for c in entry))
    if trns is not None:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"IDAT", zlib.compress(data, 9))
    out += png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def png_samples(directory, rng):
    w, h = 13, 7
    for colour_type, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)),
                                (4, (8, 16)), (6, (8, 16))):
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
        for depth in depths:
            top = (1 << depth) - 1
            pixels = [[tuple(rng.randint(0, top) for _ in range(channels)) for _ in range(w)]
                      for _ in range(h)]
            palette = None
            trns_options = [None]
            if colour_type == 3:
                palette = [tuple(rng.randint(0, 255) for _ in range(3)) for _ in range(1 << depth)]
                trns_options.append(bytes(rng.randint(0, 255) for _ in range(len(palette) // 2 + 1)))
            elif colour_type == 0:
                trns_options.append(struct.pack(">H", pixels[0][0][0]))
            elif colour_type == 2:
                trns_options.append(struct.pack(">HHH", *pixels[1][1]))
            for t, trns in enumerate(trns_options):
                for interlace in (False, True):
                    name = "png_c%d_d%d%s%s.png" % (colour_type, depth, "_trns" if t else "",
                                                   "_adam7" if interlace else "")
                    write_png(os.path.join(directory, name), w, h, colour_type, depth, pixels,
                              palette, trns, interlace)


def random_image(rng, mode, w, h):
    if mode == "P":
        im = Image.new("P", (w, h))
        im.putpalette([rng.randint(0, 255) for _ in range(768)])
        im.putdata([rng.randint(0, 255) for _ in range(w * h)])
        return im
    bands = len(mode) if mode != "1" else 1
    data = bytes(rng.randint(0, 255) for _ in range(w * h * bands))
    if mode == "1":
        return Image.frombytes("L", (w, h), data).point(lambda v: 255 if v > 127 else 0).convert("1")
    return Image.frombytes(mode, (w, h), data)


def smooth_image(rng, w, h):
    """A photo-like RGB image (gradients and a few discs) for JPEG."""
    im = Image.new("RGB", (w, h))
    px = im.load()
    a, b, c = rng.random() * 3, rng.random() * 3, rng.random() * 3
    for y in range(h):
        for x in range(w):
            px[x, y] = (int(128 + 100 * ((x * a + y) % 40 - 20) / 20) & 255,
                        (x * 255 // max(1, w - 1)) ^ int(y * b) & 255,
                        int((x + y) * c) & 255)
    return im


def samples(directory):
    os.makedirs(directory, exist_ok=True)
    rng = random.Random(20261216)
    png_samples(directory, rng)
    for mode in ("L", "LA", "P", "RGB", "RGBA"):
        for rle in (False, True):
            im = random_image(rng, mode, 11, 6)
            for origin in ("bl", "tl"):
                name = "tga_%s%s_%s.tga" % (mode, "_rle" if rle else "", origin)
                im.save(os.path.join(directory, name), rle=rle,
                        **({} if origin == "bl" else {"orientation": 1}))
    for mode in ("1", "L", "P", "RGB"):
        im = random_image(rng, mode, 9, 5)
        im.save(os.path.join(directory, "bmp_%s.bmp" % mode))
    for mode, subsampling, progressive in (("L", 0, False), ("RGB", 0, False),
                                           ("RGB", 1, False), ("RGB", 2, False),
                                           ("RGB", 2, True), ("RGB", 0, True)):
        im = smooth_image(rng, 35, 21)
        if mode == "L":
            im = im.convert("L")
        name = "jpeg_%s_s%d%s.jpg" % (mode, subsampling, "_prog" if progressive else "")
        im.save(os.path.join(directory, name), quality=90, subsampling=subsampling,
                progressive=progressive)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "decode":
        decode(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 3 and sys.argv[1] == "samples":
        samples(sys.argv[2])
    else:
        sys.exit(__doc__)
