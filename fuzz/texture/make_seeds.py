"""Writes the texture fuzzer's seed inputs: tiny valid files of every format the reader takes.

  make_seeds.py DIR

PNG, JPEG, TGA and BMP come from python3-pil; DDS files are written here (header and random
blocks or pixels), one for each block format and uncompressed layout. Deterministic.
"""
import io
import os
import random
import struct
import sys

from PIL import Image


def dds(width, height, payload, fourcc=b"", dxgi=None, flags=0x4, bits=0, masks=(0, 0, 0, 0)):
    header = b"DDS " + struct.pack("<7I", 124, 0x1007, height, width, 0, 0, 1) + b"\0" * 44
    header += struct.pack("<2I4s5I", 32, flags, fourcc.ljust(4, b"\0"), bits, *masks)
    header += struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    if dxgi is not None:
        header += struct.pack("<5I", dxgi, 3, 0, 1, 0)
    return header + payload


def main(directory):
    rng = random.Random(4242)
    os.makedirs(directory, exist_ok=True)

    def save(name, data):
        with open(os.path.join(directory, "seed_" + name), "wb") as f:
            f.write(data)

    def blocks(w, h, size):
        return bytes(rng.getrandbits(8) for _ in range(((w + 3) // 4) * ((h + 3) // 4) * size))

    for code, size in ((b"DXT1", 8), (b"DXT2", 16), (b"DXT3", 16), (b"DXT4", 16), (b"DXT5", 16),
                       (b"ATI1", 8), (b"BC4S", 8), (b"ATI2", 16), (b"BC5S", 16)):
        save("dds_%s.dds" % code.decode(), dds(6, 5, blocks(6, 5, size), code))
    for dxgi, size in ((71, 8), (74, 16), (77, 16), (80, 8), (81, 8), (83, 16), (84, 16),
                       (95, 16), (96, 16), (98, 16)):
        save("dds_dxgi%d.dds" % dxgi, dds(7, 6, blocks(7, 6, size), b"DX10", dxgi))
    # BC6H and BC7: one block per mode.
    bc7 = bytearray()
    for mode in range(9):
        b = bytearray(rng.getrandbits(8) for _ in range(16))
        b[0] = 0 if mode == 8 else ((b[0] << (mode + 1)) | (1 << mode)) & 255
        bc7 += b
    save("dds_bc7_modes.dds", dds(36, 4, bytes(bc7), b"DX10", 98))
    bc6 = bytearray()
    for mode in (0x00, 0x01, 0x02, 0x06, 0x0a, 0x0e, 0x12, 0x16, 0x1a, 0x1e, 0x03, 0x07, 0x0b,
                 0x0f, 0x13):
        b = bytearray(rng.getrandbits(8) for _ in range(16))
        b[0] = (b[0] & ~(31 if mode & 2 else 3) & 255) | mode
        bc6 += b
    save("dds_bc6h_modes.dds", dds(60, 4, bytes(bc6), b"DX10", 96))
    pixels = lambda w, h, n: bytes(rng.getrandbits(8) for _ in range(w * h * n))
    save("dds_rgba_dxgi.dds", dds(5, 3, pixels(5, 3, 4), b"DX10", 28))
    save("dds_bgrx_dxgi.dds", dds(5, 3, pixels(5, 3, 4), b"DX10", 88))
    save("dds_a8_dxgi.dds", dds(5, 3, pixels(5, 3, 1), b"DX10", 65))
    save("dds_bgra.dds", dds(5, 3, pixels(5, 3, 4), flags=0x41, bits=32,
                             masks=(0xff0000, 0xff00, 0xff, 0xff000000)))
    save("dds_bgr.dds", dds(5, 3, pixels(5, 3, 3), flags=0x40, bits=24,
                            masks=(0xff0000, 0xff00, 0xff, 0)))
    save("dds_l.dds", dds(5, 3, pixels(5, 3, 1), flags=0x20000, bits=8, masks=(0xff, 0, 0, 0)))
    save("dds_la.dds", dds(5, 3, pixels(5, 3, 2), flags=0x20001, bits=16,
                           masks=(0xff, 0, 0, 0xff00)))
    save("dds_a8.dds", dds(5, 3, pixels(5, 3, 1), flags=0x2, bits=8, masks=(0, 0, 0, 0xff)))

    def image(mode, w, h):
        if mode == "P":
            im = Image.new("P", (w, h))
            im.putpalette([rng.getrandbits(8) for _ in range(48)])
            im.putdata([rng.randrange(16) for _ in range(w * h)])
            return im
        return Image.frombytes(mode, (w, h), pixels(w, h, len(mode)))

    def encoded(im, fmt, **options):
        out = io.BytesIO()
        im.save(out, fmt, **options)
        return out.getvalue()

    for mode in ("L", "LA", "P", "RGB", "RGBA"):
        save("png_%s.png" % mode, encoded(image(mode, 6, 5), "PNG"))
    save("png_1bit.png", encoded(image("L", 9, 4).convert("1"), "PNG"))
    save("png_16bit.png", encoded(image("L", 4, 3).convert("I"), "PNG"))
    for mode in ("L", "P", "RGB", "RGBA"):
        for rle in (False, True):
            save("tga_%s%s.tga" % (mode, "_rle" if rle else ""),
                 encoded(image(mode, 5, 4), "TGA", rle=rle))
    for mode in ("1", "L", "P", "RGB"):
        im = image("L", 5, 3).convert("1") if mode == "1" else image(mode, 5, 3)
        save("bmp_%s.bmp" % mode, encoded(im, "BMP"))
    gradient = Image.linear_gradient("L").resize((16, 8)).convert("RGB")
    for name, options in (("base", {}), ("420", {"subsampling": 2}),
                          ("prog", {"progressive": True}), ("444", {"subsampling": 0})):
        save("jpeg_%s.jpg" % name, encoded(gradient, "JPEG", quality=50, **options))
    save("jpeg_grey.jpg", encoded(gradient.convert("L"), "JPEG", quality=50))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
