# SPDX-License-Identifier: MIT
"""Every refusal: wrong arguments as TypeError or ValueError, files as OSError with errno, status and
pelorin-cli's words."""

import errno
import os
import warnings

import numpy as np
import pytest
from PIL import Image

import pelorin
from conftest import palette_picture

rng = np.random.default_rng(7)
A = palette_picture(rng, 20, 30, [(1, 2, 3), (4, 5, 6)])


@pytest.mark.parametrize(
    "array, error, words",
    [
        (A.astype(np.float64), TypeError, "dtype uint8"),
        (A.astype(np.int8), TypeError, "dtype uint8"),
        (A.astype(np.uint16), TypeError, "dtype uint8"),
        (A[..., 0], ValueError, "(H, W, 3) or (H, W, 4)"),
        (A[..., :2], ValueError, "(H, W, 3) or (H, W, 4)"),
        (A[None], ValueError, "(H, W, 3) or (H, W, 4)"),
        (A.tolist(), TypeError, "numpy array"),
        ("red", TypeError, "numpy array"),
    ],
)
def test_wrong_arrays(array, error, words):
    for call in [lambda: pelorin.mask(array, "red"), lambda: pelorin.count(array, "red"),
                 lambda: pelorin.change(array, "red")]:
        with pytest.raises(error, match=words.replace("(", r"\(").replace(")", r"\)")):
            call()


@pytest.mark.parametrize(
    "find, error",
    [
        ("reddish", ValueError),
        ("#12", ValueError),
        ((1, 2, 256), ValueError),
        ((1, 2, -1), ValueError),
        ((1.0, 2, 3), TypeError),
        ((1, 2), TypeError),
        ([], ValueError),
        ([(1, 2, 3)] * 17, ValueError),
        (12, TypeError),
        (b"red", TypeError),
        ([(1, 2, 3), None], TypeError),
    ],
)
def test_wrong_colours(find, error):
    with pytest.raises(error):
        pelorin.mask(A, find)


def test_wrong_options(tmp_path):
    for tolerance, error in [(256, ValueError), (-1, ValueError), (1.5, TypeError), ("1", TypeError)]:
        with pytest.raises(error, match="tolerance"):
            pelorin.mask(A, "red", tolerance)
    with pytest.raises(ValueError, match="read-only"):
        frozen = A.copy()
        frozen.flags.writeable = False
        pelorin.change(A, "red", out=frozen)
    with pytest.raises(ValueError, match="height and width"):
        pelorin.change(A, "red", out=np.zeros((20, 31, 3), np.uint8))
    with pytest.raises(TypeError):
        pelorin.change(A, "red", write="nothing-like-a-colour" and 5)
    with pytest.raises(ValueError, match="format"):
        pelorin.write(tmp_path / "a.png", A, format="gif")
    with pytest.raises(ValueError, match="contradicts"):
        pelorin.write(tmp_path / "a.png", A, format="jpeg")
    with pytest.raises(ValueError, match="png_level"):
        pelorin.write(tmp_path / "a.png", A, png_level=3)
    with pytest.raises(ValueError, match="jpeg_quality"):
        pelorin.encode(A, "jpeg", jpeg_quality=0)
    with pytest.raises(TypeError, match="bool mask"):
        pelorin.write(tmp_path / "a.png", A[..., 0])
    with pytest.raises(ValueError, match="empty"):
        pelorin.encode(np.zeros((0, 3, 3), np.uint8), "png")
    with pytest.raises(TypeError):
        pelorin.read(12)
    assert not any(tmp_path.iterdir())


def cli_words(cli, path):
    """What pelorin-cli says after 'cannot read: ' for the file."""
    never = os.path.join(os.path.dirname(os.path.abspath(path)), "never-written.png")
    done = cli("mask", "--find", "red", "-o", never, path, check=False)
    assert done.returncode == 1
    return done.stderr.split("cannot read: ", 1)[1].strip()


def damaged_files(folder):
    good = folder / "good.png"
    Image.fromarray(A).save(good)
    data = good.read_bytes()
    files = {
        "empty.png": (b"", pelorin.Status.EmptyFile),
        "text.png": (b"no picture at all\n", pelorin.Status.NotPicture),
        "cut.png": (data[: len(data) // 2], pelorin.Status.Truncated),
        "corrupt.png": (data[:40] + bytes(64) + data[104:], pelorin.Status.Corrupt),
    }
    for name, (content, _) in files.items():
        (folder / name).write_bytes(content)
    return {name: status for name, (_, status) in files.items()}


def test_damaged_pictures_raise_picture_error_with_the_cli_words(tmp_path, cli):
    for name, status in damaged_files(tmp_path).items():
        path = tmp_path / name
        with pytest.raises(pelorin.PictureError) as caught:
            pelorin.read(path)
        error = caught.value
        assert isinstance(error, OSError)
        assert error.status == status, name
        assert error.errno is None and error.filename == str(path)
        assert error.strerror == cli_words(cli, path), name
        assert str(path) in str(error)
        with pytest.raises(pelorin.PictureError) as from_bytes:
            pelorin.read(path.read_bytes() + b"\0" if status == pelorin.Status.NotPicture else path.read_bytes()
                         or b"\0")
        assert from_bytes.value.filename is None
        with pytest.raises(pelorin.PictureError) as from_file:
            pelorin.mask_file(path, tmp_path / "out.png", "red")
        assert from_file.value.status == status
        assert from_file.value.strerror == "cannot read: " + cli_words(cli, path)
        assert not (tmp_path / "out.png").exists()


def test_system_reasons_raise_the_matching_oserror(tmp_path, cli):
    cases = [
        (tmp_path / "missing.png", FileNotFoundError, errno.ENOENT, pelorin.Status.NotFound),
        (tmp_path, IsADirectoryError, errno.EISDIR, pelorin.Status.IsFolder),
        ("", FileNotFoundError, errno.ENOENT, pelorin.Status.EmptyPath),
    ]
    fifo = tmp_path / "fifo.png"
    os.mkfifo(fifo)
    for path, kind, number, status in cases:
        with pytest.raises(kind) as caught:
            pelorin.read(path)
        assert caught.value.errno == number and caught.value.status == status
        if path != "":
            assert caught.value.strerror == cli_words(cli, path)
    # A FIFO is refused at once, without waiting for a writer.
    with pytest.raises(pelorin.PictureError) as caught:
        pelorin.read(fifo)
    assert caught.value.status == pelorin.Status.NotRegularFile
    # Writing: a missing folder, a folder in the way; nothing is left behind.
    with pytest.raises(FileNotFoundError):
        pelorin.write(tmp_path / "no" / "such" / "a.png", A)
    with pytest.raises(IsADirectoryError):
        pelorin.write(tmp_path, A)
    with pytest.raises(FileNotFoundError) as caught:
        pelorin.mask_file(tmp_path / "missing.png", tmp_path / "o.png", "red")
    assert caught.value.filename == str(tmp_path / "missing.png")
    Image.fromarray(A).save(tmp_path / "good.png")
    with pytest.raises(FileNotFoundError) as caught:
        pelorin.mask_file(tmp_path / "good.png", tmp_path / "no" / "o.png", "red")
    assert caught.value.filename == str(tmp_path / "no" / "o.png")
    assert caught.value.strerror.startswith("cannot write ")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fifo.png", "good.png"]


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_permission_denied(tmp_path):
    path = tmp_path / "locked.png"
    Image.fromarray(A).save(path)
    path.chmod(0)
    with pytest.raises(PermissionError) as caught:
        pelorin.read(path)
    assert caught.value.errno == errno.EACCES


def test_a_cut_jpeg_reads_with_a_warning(tmp_path):
    y, x = np.mgrid[0:64, 0:64]
    a = np.stack([x * 4, y * 4, x + y], axis=-1).astype(np.uint8)
    path = tmp_path / "cut.jpg"
    Image.fromarray(a).save(path, quality=90)
    path.write_bytes(path.read_bytes()[:-300])
    with pytest.warns(pelorin.PictureWarning, match="cut short"):
        picture = pelorin.read(path)
    assert picture.shape == (64, 64, 3)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(pelorin.PictureWarning):
            pelorin.read(path)
    with pytest.warns(pelorin.PictureWarning):
        stats = pelorin.mask_file(path, tmp_path / "m.png", "black")
    assert stats.width == 64
