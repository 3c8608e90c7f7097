# SPDX-License-Identifier: MIT
"""read, write, encode, mask_file and change_file: the same pixels as Pillow, the same bytes as
pelorin-cli."""

import io
import os
import pathlib

import numpy as np
import pytest
from PIL import Image

import pelorin
from conftest import flatten, palette_picture, reference_mask

rng = np.random.default_rng(2025)
COLOURS = [(10, 20, 30), (200, 100, 0), (255, 255, 255), (0, 0, 0), (11, 20, 30), (90, 90, 90)]


@pytest.fixture
def drawn(tmp_path):
    """A drawn RGB picture saved by Pillow as PNG, and its pixels."""
    a = palette_picture(rng, 90, 130, COLOURS)
    path = tmp_path / "drawn.png"
    Image.fromarray(a).save(path)
    return path, a


@pytest.fixture
def photo(tmp_path):
    """A smooth picture with noise saved by Pillow as JPEG."""
    y, x = np.mgrid[0:120, 0:160]
    a = np.stack([x * 1.5, y * 2, (x + y) % 256], axis=-1) + rng.normal(0, 6, (120, 160, 3))
    a = np.clip(a, 0, 255).astype(np.uint8)
    path = tmp_path / "photo.jpg"
    Image.fromarray(a).save(path, quality=90)
    return path


def test_read_gives_what_pillow_reads(tmp_path, drawn, photo):
    path, a = drawn
    np.testing.assert_array_equal(pelorin.read(path), a)
    np.testing.assert_array_equal(pelorin.read(str(path)), a)
    np.testing.assert_array_equal(pelorin.read(os.fsencode(path)), a)
    # Both decode with libjpeg-turbo's default method.
    np.testing.assert_array_equal(pelorin.read(photo), np.asarray(Image.open(photo).convert("RGB")))
    for fmt, options in [("BMP", {}), ("GIF", {}), ("TIFF", {}), ("TIFF", {"compression": "tiff_lzw"}),
                         ("WEBP", {"lossless": True})]:
        target = tmp_path / f"x.{fmt.lower()}"
        Image.fromarray(a).save(target, format=fmt, **options)
        np.testing.assert_array_equal(pelorin.read(target), np.asarray(Image.open(target).convert("RGB")), fmt)


def test_read_flattens_alpha_over_white(tmp_path):
    rgba = palette_picture(rng, 40, 50, COLOURS, channels=4)
    path = tmp_path / "alpha.png"
    Image.fromarray(rgba, "RGBA").save(path)
    np.testing.assert_array_equal(pelorin.read(path), flatten(rgba))
    # An RGBA array matches as the file read from it does.
    np.testing.assert_array_equal(pelorin.mask(rgba, COLOURS[:3]), pelorin.mask(pelorin.read(path), COLOURS[:3]))


def test_read_takes_the_bytes_of_a_picture(drawn):
    path, a = drawn
    data = path.read_bytes()
    for source in [data, bytearray(data), memoryview(data), np.frombuffer(data, np.uint8)]:
        np.testing.assert_array_equal(pelorin.read(source), a, type(source).__name__)


def test_unicode_and_undecodable_names(tmp_path, drawn):
    _, a = drawn
    for name in ["日本語 の 名前.png", os.fsdecode(b"bad-\xff-name.png")]:
        target = tmp_path / name
        pelorin.write(target, a)
        assert target.exists()
        np.testing.assert_array_equal(pelorin.read(target), a)


@pytest.mark.parametrize(
    "name, options, pillow_exact",
    [
        ("w.png", {}, True),
        ("w.png", {"png_level": 1}, True),
        ("w.png", {"png_level": 2}, True),
        ("w.bmp", {}, True),
        ("w.jpg", {"jpeg_quality": 75}, False),
        ("w.jpeg", {"progressive": True}, False),
        ("w.data", {"format": "png"}, True),
    ],
)
def test_write_reads_back_and_encode_gives_the_same_bytes(tmp_path, name, options, pillow_exact):
    a = palette_picture(rng, 70, 90, COLOURS)
    target = tmp_path / name
    pelorin.write(target, a, **options)
    back = pelorin.read(target)
    pillow = np.asarray(Image.open(target).convert("RGB"))
    np.testing.assert_array_equal(back, pillow)
    if pillow_exact:
        np.testing.assert_array_equal(back, a)
    fmt = options.get("format") or {".png": "png", ".bmp": "bmp", ".jpg": "jpeg", ".jpeg": "jpeg"}[target.suffix]
    others = {k: v for k, v in options.items() if k != "format"}
    assert pelorin.encode(a, fmt, **others) == target.read_bytes()


def test_a_bool_mask_is_written_as_a_1_bit_png(tmp_path):
    a = palette_picture(rng, 50, 70, COLOURS)
    found = pelorin.mask(a, COLOURS[0])
    pelorin.write(tmp_path / "m.png", found)
    with Image.open(tmp_path / "m.png") as img:
        assert img.mode == "1"
        np.testing.assert_array_equal(np.asarray(img.convert("L")) == 0, found)
    np.testing.assert_array_equal(pelorin.read(tmp_path / "m.png")[..., 0] == 0, found)
    # A strided mask is written as its own pixels.
    pelorin.write(tmp_path / "s.png", found[::2, ::-1])
    np.testing.assert_array_equal(pelorin.read(tmp_path / "s.png")[..., 0] == 0, found[::2, ::-1])


JOBS = [
    ("mask", ["--find", "10,20,30"], {"find": (10, 20, 30)}, "out.png"),
    ("mask", ["--find", "#0a141e", "--find", "black", "--tolerance", "2"],
     {"find": ["#0a141e", "black"], "tolerance": 2}, "out.png"),
    ("mask", ["--find", "10,20,30", "--png-level", "1"], {"find": (10, 20, 30), "png_level": 1}, "out.png"),
    ("mask", ["--find", "10,20,30"], {"find": (10, 20, 30)}, "out.bmp"),
    ("mask", ["--find", "10,20,30", "--jpeg-quality", "60"], {"find": (10, 20, 30), "jpeg_quality": 60}, "out.jpg"),
    ("change", ["--find", "10,20,30", "--write", "1,2,3"], {"find": (10, 20, 30), "write": (1, 2, 3)}, "out.png"),
    ("mask", ["--find", "10,20,30"], {"find": (10, 20, 30)}, "out.tif"),
    ("change", ["--find", "black", "--write", "9,9,9"], {"find": "black", "write": (9, 9, 9)}, "out.webp"),
    ("change", ["--find", "white", "--tolerance", "30", "--progressive"],
     {"find": "white", "tolerance": 30, "progressive": True}, "out.jpg"),
]


@pytest.mark.parametrize("command, words, kwargs, out", JOBS)
def test_files_are_byte_identical_to_pelorin_cli(tmp_path, cli, drawn, photo, command, words, kwargs, out):
    for source in [drawn[0], photo]:
        by_cli = tmp_path / f"cli-{source.stem}-{out}"
        done = cli(command, *words, "--stats", "-o", by_cli, source)
        # The batch command's job for one file.
        by_file = tmp_path / f"file-{source.stem}-{out}"
        run = pelorin.mask_file if command == "mask" else pelorin.change_file
        stats = run(source, by_file, **kwargs)
        assert by_file.read_bytes() == by_cli.read_bytes()
        assert isinstance(stats, pelorin.FileStats)
        line = done.stdout.strip().split("\t")
        assert [str(stats.input), str(stats.output).replace("file-", "cli-"), str(stats.width), str(stats.height),
                str(stats.matched)] == line
        # The same job on arrays.
        picture = pelorin.read(source)
        colours = kwargs["find"]
        tolerance = kwargs.get("tolerance", 0)
        save = {k: v for k, v in kwargs.items() if k in ("png_level", "jpeg_quality", "progressive")}
        if command == "mask":
            result = pelorin.mask(picture, colours, tolerance)
            assert result.sum() == stats.matched
        else:
            result = pelorin.change(picture, colours, kwargs.get("write", (255, 255, 255)), tolerance)
            assert pelorin.count(picture, colours, tolerance) == stats.matched
        by_array = tmp_path / f"array-{source.stem}-{out}"
        pelorin.write(by_array, result, **save)
        assert by_array.read_bytes() == by_cli.read_bytes()


def test_mask_file_replaces_only_when_allowed(tmp_path, drawn):
    path, a = drawn
    target = tmp_path / "m.png"
    target.write_bytes(b"keep me")
    with pytest.raises(FileExistsError) as caught:
        pelorin.mask_file(path, target, "black", replace=False)
    assert caught.value.status == pelorin.Status.Exists
    assert target.read_bytes() == b"keep me"
    with pytest.raises(FileExistsError):
        pelorin.write(target, a, replace=False)
    assert target.read_bytes() == b"keep me"
    stats = pelorin.mask_file(path, target, "black")
    assert stats.matched == reference_mask(a, [(0, 0, 0)]).sum()
    assert target.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    # Over its own input too, through a temporary file.
    pelorin.change_file(path, path, "black", "white")
    assert pelorin.count(pelorin.read(path), "black") == 0


def test_a_file_named_dash_is_a_file(tmp_path, drawn, monkeypatch):
    path, a = drawn
    monkeypatch.chdir(tmp_path)
    (tmp_path / "-").write_bytes(path.read_bytes())
    stats = pelorin.mask_file("-", pathlib.Path("out.png"), "black")
    assert stats.width == a.shape[1] and (tmp_path / "out.png").exists()


def tall_png(path, width, height):
    """A black-and-white PNG of width x height written a band at a time: a band of rows compressed
    once and ended with a full flush is the same bytes wherever it stands in the stream."""
    import struct
    import zlib

    period = 64
    assert height % period == 0
    band = b"".join(b"\0" + bytes(255 if (x + y) % width else 0 for x in range(width)) for y in range(period))
    squeezer = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = squeezer.compress(band) + squeezer.flush(zlib.Z_FULL_FLUSH)
    check = 1
    for _ in range(height // period):
        check = zlib.adler32(band, check)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    stream = b"\x78\xda" + body * (height // period) + squeezer.flush(zlib.Z_FINISH) + struct.pack(">I", check)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
                     + chunk(b"IDAT", stream) + chunk(b"IEND", b""))


def test_mask_file_takes_a_picture_past_the_whole_limit_in_bands(tmp_path):
    # 8-bit grey, 16 wide: a little over 268,435,456 pixels, which read() refuses.
    width, height = 16, 16_777_280
    source = tmp_path / "tall.png"
    tall_png(source, width, height)
    with pytest.raises(pelorin.PictureError) as refused:
        pelorin.read(source)
    assert refused.value.status == pelorin.Status.TooLarge
    stats = pelorin.mask_file(source, tmp_path / "mask.png", "black")
    assert (stats.width, stats.height) == (width, height)
    # One black pixel a row, on a slant.
    assert stats.matched == height
