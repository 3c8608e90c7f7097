#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes a flat RGB PNG of any size without holding it: a band of rows is compressed once and ended
# with a full flush, so that the zlib stream is that band's bytes again and again; the Adler-32 of
# the rows is combined arithmetically. Two colour areas, the mask's red among them, change every
# 50 rows, and a dark stripe runs down the picture.
#
#   bench/huge_png.py OUT.png WIDTH HEIGHT
import struct
import sys
import zlib

BASE = 65521
PERIOD = 100  # rows a band; HEIGHT must be a multiple of it


def adler32_combine(a1, a2, len2):
    # zlib's adler32_combine: the checksum of two pieces from the pieces' own.
    rem = len2 % BASE
    sum1 = a1 & 0xFFFF
    sum2 = (rem * sum1) % BASE
    sum1 += (a2 & 0xFFFF) + BASE - 1
    sum2 += (a1 >> 16) + (a2 >> 16) + BASE - rem
    sum1 %= BASE
    sum2 %= BASE
    return (sum2 << 16) | sum1


def adler32_repeated(a, length, times):
    # The checksum of `times` copies of a piece of that checksum and length, by doubling.
    result, result_len = 1, 0
    while times:
        if times & 1:
            result = adler32_combine(result, a, length) if result_len else a
            result_len += length
        a = adler32_combine(a, a, length)
        length *= 2
        times >>= 1
    return result


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    out, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    if height % PERIOD:
        sys.exit(f"HEIGHT must be a multiple of {PERIOD}")
    third = width // 3
    stripe = b"\x1e\x1e\x1e" * min(64, width)
    row_a = b"\0" + (b"\xfa\xfa\xfa" * third + b"\xc8\x1e\x1e" * (width - third))[: 3 * width - len(stripe)] + stripe
    row_b = b"\0" + (b"\xc8\x1e\x1e" * third + b"\x1e\x1e\xc8" * (width - third))[: 3 * width - len(stripe)] + stripe
    band = b"".join(row_a if (y // 50) % 2 == 0 else row_b for y in range(PERIOD))
    squeezer = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = squeezer.compress(band) + squeezer.flush(zlib.Z_FULL_FLUSH)
    last = squeezer.flush(zlib.Z_FINISH)
    times = height // PERIOD
    check = adler32_repeated(zlib.adler32(band), len(band), times)
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        pending = bytearray(b"\x78\x9c")
        for _ in range(times):
            pending += body
            if len(pending) >= 1 << 23:
                f.write(chunk(b"IDAT", bytes(pending)))
                pending.clear()
        pending += last + struct.pack(">I", check)
        f.write(chunk(b"IDAT", bytes(pending)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
