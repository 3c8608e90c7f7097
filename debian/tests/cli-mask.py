# SPDX-License-Identifier: MIT
"""Runs the installed pelorin-cli on small generated BMP pictures and compares its masks,
read back here, with the mask computed from the same pixels."""
import os
import struct
import subprocess
import sys
import tempfile


def write_bmp(path, width, height, pixels):
    """A bottom-up 24-bit BMP of (r, g, b) rows, top row first."""
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        body += line + bytes(stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


def read_bmp(path):
    """Rows of (r, g, b), top row first, from an uncompressed 1-, 8-, 24- or 32-bit BMP."""
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    info_size, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if compression not in (0, 3):
        raise ValueError(f"{path}: compression {compression}")
    colours = struct.unpack_from("<I", data, 46)[0] or (1 << bits if bits <= 8 else 0)
    palette = [tuple(data[14 + info_size + 4 * i + j] for j in (2, 1, 0)) for i in range(colours)]
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        row = []
        for x in range(width):
            if bits == 1:
                row.append(palette[(data[start + x // 8] >> (7 - x % 8)) & 1])
            elif bits == 8:
                row.append(palette[data[start + x]])
            else:
                step = bits // 8
                b, g, r = data[start + x * step:start + x * step + 3]
                row.append((r, g, b))
        rows.append(row)
    return rows if height < 0 else rows[::-1]


def main():
    width, height = 37, 11
    find = (18, 52, 86)
    pixels = [[find if (x * 7 + y * 3) % 5 == 0 else ((x * 13) % 256, (y * 29) % 256, 200)
               for x in range(width)] for y in range(height)]
    expected = [[(0, 0, 0) if p == find else (255, 255, 255) for p in row] for row in pixels]
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "in.bmp")
        write_bmp(source, width, height, pixels)
        for fmt in ("bmp",):
            out = os.path.join(work, f"mask.{fmt}")
            result = subprocess.run(
                ["pelorin-cli", "mask", "--find", "18,52,86", "--stats", "-o", out, source],
                capture_output=True, text=True, check=False)
            if result.returncode != 0:
                sys.exit(f"pelorin-cli failed ({result.returncode}): {result.stderr}")
            found = sum(row.count(find) for row in pixels)
            fields = result.stdout.strip().split("\t")
            if fields[2:] != [str(width), str(height), str(found)]:
                sys.exit(f"--stats printed {result.stdout!r}, expected {width} {height} {found}")
            if read_bmp(out) != expected:
                sys.exit(f"the {fmt} mask differs from the reference")
        version = subprocess.run(["pelorin-cli", "--version"], capture_output=True, text=True, check=True)
        if not version.stdout.startswith("pelorin-cli "):
            sys.exit(f"--version printed {version.stdout!r}")
    print("pelorin-cli masks match the reference")


if __name__ == "__main__":
    main()
