"""Reference pictures for the end-to-end tests of -under, made with python3-pil alone.

  under_reference.py texture KIND OUT W H SEED   a W x H texture of seeded random pixels:
                                                KIND png (RGBA), tga (RGBA), bmp (RGB),
                                                jpg (RGB, quality 90), dds (uncompressed
                                                RGBA), dxt1 / dxt5 (random BC1 / BC3 blocks)
  under_reference.py composite LINE TEX OUT MODE
                                                TEX decoded by PIL, resampled to LINE's size,
                                                LINE laid over it: MODE opaque (the texture's
                                                alpha ignored) or keep; OUT a PNG
  under_reference.py resample TEX OUT W H MODE  TEX decoded by PIL and resampled to W x H, its
                                                alpha 255 with MODE opaque
  under_reference.py svgimage SVG OUT           the PNG of the data: URI of the SVG's <image>

The resampling is written from its rule with exact fractions: along each axis on its own, a
box filter (each source pixel weighted by the share of the output pixel's extent it covers)
when shrinking, and when enlarging the linear mix of the two source centres around
(x + 1/2) * source / output - 1/2 (clamped to the first and last centre); the two axes' weights
multiplied, and the sum rounded half up once.
"""
import base64
import random
import re
import struct
import sys
from fractions import Fraction

from PIL import Image


def round_half_up(value):
    return int((value + Fraction(1, 2)) // 1)


def axis_weights(source, out):
    """For each output index, a list of (source index, Fraction weight) summing to 1."""
    table = []
    for i in range(out):
        if source == out:
            table.append([(i, Fraction(1))])
        elif source > out:
            lo, hi = Fraction(i * source, out), Fraction((i + 1) * source, out)
            taps = []
            for j in range(int(lo), source):
                overlap = min(hi, j + 1) - max(lo, j)
                if overlap <= 0:
                    if j >= hi:
                        break
                    continue
                taps.append((j, overlap / (hi - lo)))
            table.append(taps)
        else:
            position = Fraction(2 * i + 1, 2) * source / out - Fraction(1, 2)
            position = min(max(position, Fraction(0)), Fraction(source - 1))
            j = int(position)
            f = position - j
            taps = [(j, 1 - f)]
            if f != 0:
                taps.append((j + 1, f))
            table.append(taps)
    return table


def resample(im, width, height):
    """The RGBA image resampled to width x height by the rule above, as a list of rows of
    (r, g, b, a) tuples."""
    src = im.load()
    columns = axis_weights(im.width, width)
    rows = axis_weights(im.height, height)
    out = []
    for y in range(height):
        row = []
        for x in range(width):
            sums = [Fraction(0)] * 4
            for sy, wy in rows[y]:
                for sx, wx in columns[x]:
                    pixel = src[sx, sy]
                    for ch in range(4):
                        sums[ch] += wx * wy * pixel[ch]
            row.append(tuple(round_half_up(s) for s in sums))
        out.append(row)
    return out


def over(wire, texture, mode):
    """The wire pixel over the texture pixel, by the straight-alpha rules of -under."""
    aw = wire[3]
    if mode == "opaque":
        return tuple(round_half_up(Fraction(wire[c] * aw + texture[c] * (255 - aw), 255))
                     for c in range(3)) + (255,)
    at = texture[3]
    d = aw * 255 + at * (255 - aw)
    if d == 0:
        return (0, 0, 0, 0)
    colour = tuple(round_half_up(Fraction(wire[c] * aw * 255 + texture[c] * at * (255 - aw), d))
                   for c in range(3))
    return colour + (round_half_up(Fraction(d, 255)),)


def random_bytes(rng, count):
    return bytes(rng.getrandbits(8) for _ in range(count))


def dds_bc(path, width, height, fourcc, block_bytes, rng):
    blocks = ((width + 3) // 4) * ((height + 3) // 4)
    header = struct.pack("<4sIIIIIII", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000,
                         height, width, blocks * block_bytes, 0, 1)
    header += b"\0" * 44
    header += struct.pack("<II4sIIIII", 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    header += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + random_bytes(rng, blocks * block_bytes))


def make_texture(kind, path, width, height, seed):
    rng = random.Random(seed)
    if kind == "dxt1":
        return dds_bc(path, width, height, b"DXT1", 8, rng)
    if kind == "dxt5":
        return dds_bc(path, width, height, b"DXT5", 16, rng)
    mode = "RGB" if kind in ("bmp", "jpg") else "RGBA"
    im = Image.frombytes(mode, (width, height), random_bytes(rng, width * height * len(mode)))
    if kind == "jpg":
        # Noise is the worst case for JPEG; a texture is smoother: blur the noise a little.
        im = im.resize((max(1, width // 4), max(1, height // 4))).resize((width, height))
        im.save(path, "JPEG", quality=90)
    elif kind == "dds":
        im.save(path, "DDS")
    else:
        im.save(path, {"png": "PNG", "tga": "TGA", "bmp": "BMP"}[kind])


def composite(line_path, texture_path, out_path, mode):
    with Image.open(line_path) as line_image:
        line = line_image.convert("RGBA")
    with Image.open(texture_path) as texture_image:
        texture = resample(texture_image.convert("RGBA"), line.width, line.height)
    wire = line.load()
    result = Image.new("RGBA", line.size)
    px = result.load()
    for y in range(line.height):
        for x in range(line.width):
            px[x, y] = over(wire[x, y], texture[y][x], mode)
    result.save(out_path, "PNG")


def resample_file(texture_path, out_path, width, height, mode):
    with Image.open(texture_path) as texture_image:
        rows = resample(texture_image.convert("RGBA"), width, height)
    result = Image.new("RGBA", (width, height))
    result.putdata([p if mode == "keep" else p[:3] + (255,) for row in rows for p in row])
    result.save(out_path, "PNG")


def svg_image(svg_path, out_path):
    with open(svg_path, encoding="utf-8") as f:
        text = f.read()
    found = re.search(r'<image [^>]*xlink:href="data:image/png;base64,([A-Za-z0-9+/=]*)"', text)
    if not found:
        sys.exit("no <image> with a base64 PNG in " + svg_path)
    with open(out_path, "wb") as f:
        f.write(base64.b64decode(found.group(1), validate=True))


def main(argv):
    command = argv[1]
    if command == "texture":
        make_texture(argv[2], argv[3], int(argv[4]), int(argv[5]), int(argv[6]))
    elif command == "composite":
        composite(argv[2], argv[3], argv[4], argv[5])
    elif command == "resample":
        resample_file(argv[2], argv[3], int(argv[4]), int(argv[5]), argv[6])
    elif command == "svgimage":
        svg_image(argv[2], argv[3])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
