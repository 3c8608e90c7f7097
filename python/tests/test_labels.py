# SPDX-License-Identifier: MIT
"""classes and split against numpy references: exact, overlapping tolerances, 8 and 16 bits."""

import numpy as np
import pytest

import pelorin
from conftest import flatten

rng = np.random.default_rng(27)


def class_colours(count):
    """Distinct colours, some of them a few levels apart so that tolerances overlap."""
    near = [(100 + 3 * k, 50, 200 - 2 * k) for k in range(min(count, 10))]
    far = {tuple(int(v) for v in c) for c in rng.integers(0, 256, size=(count * 2, 3))} - set(near)
    return (near + sorted(far))[:count]


def reference_classes(a, colours, tolerance=0, unmatched=0):
    """The nearest class by the largest channel difference, within the tolerance; the earlier of equals."""
    rgb = flatten(a)
    best = np.full(rgb.shape[:2], unmatched, dtype=np.int64)
    best_distance = np.full(rgb.shape[:2], tolerance + 1, dtype=np.int64)
    for k, c in enumerate(colours, start=1):
        d = np.abs(rgb - np.array(c, dtype=np.int64)).max(-1)
        nearer = d < best_distance
        best[nearer] = k
        best_distance[nearer] = d[nearer]
    return best


def label_picture(colours, shape, stray, channels=3):
    picked = rng.integers(0, len(colours), size=shape)
    a = np.array(colours, dtype=np.int64)[picked]
    a += rng.integers(-stray, stray + 1, size=a.shape)
    a[rng.random(shape) < 0.05] = rng.integers(0, 256, size=3)
    a = np.clip(a, 0, 255).astype(np.uint8)
    if channels == 4:
        a = np.concatenate([a, rng.integers(200, 256, size=shape + (1,), dtype=np.uint8)], axis=-1)
    return a


CASES = {
    "one exact": (1, 0, 0, 0),
    "twenty exact": (20, 0, 0, 0),
    "twenty exact, unmatched 7": (20, 0, 0, 7),
    "overlapping tolerance": (20, 4, 3, 0),
    "wide tolerance": (6, 90, 20, 0),
    "255 classes, 8 bits": (255, 0, 0, 0),
    "256 classes, 16 bits": (256, 0, 0, 0),
    "unmatched 300, 16 bits": (3, 0, 0, 300),
}


@pytest.mark.parametrize("case", CASES)
@pytest.mark.parametrize("channels", [3, 4])
def test_classes_as_the_reference(case, channels):
    count, tolerance, stray, unmatched = CASES[case]
    colours = class_colours(count)
    a = label_picture(colours, (37, 53), stray, channels)
    palette = {f"c{k}": c for k, c in enumerate(colours)}
    got = pelorin.classes(a, palette, tolerance=tolerance, unmatched=unmatched)
    assert got.dtype == (np.uint16 if count > 255 or unmatched > 255 else np.uint8)
    np.testing.assert_array_equal(got, reference_classes(a, colours, tolerance, unmatched))
    # A strided view is read in place and gives the same numbers.
    np.testing.assert_array_equal(
        pelorin.classes(a[::2, ::-1], palette, tolerance, unmatched), got[::2, ::-1]
    )


@pytest.mark.parametrize("case", ["twenty exact", "overlapping tolerance", "256 classes, 16 bits"])
def test_split_as_the_reference(case):
    count, tolerance, stray, _ = CASES[case]
    colours = class_colours(count)
    a = label_picture(colours, (29, 41), stray)
    names = [f"class {k}" for k in range(count)]
    masks = pelorin.split(a, list(zip(names, colours)), tolerance=tolerance)
    assert list(masks) == names
    numbers = reference_classes(a, colours, tolerance)
    for k, name in enumerate(names, start=1):
        assert masks[name].dtype == bool and masks[name].shape == a.shape[:2]
        np.testing.assert_array_equal(masks[name], numbers == k)


def test_palette_file_and_its_faults(tmp_path):
    path = tmp_path / "classes.txt"
    path.write_text("# street\nroad,128,64,128\nsky #4682B4\n")
    a = np.array([[[128, 64, 128], [70, 130, 180], [0, 0, 0]]], dtype=np.uint8)
    np.testing.assert_array_equal(pelorin.classes(a, path), [[1, 2, 0]])
    assert list(pelorin.split(a, str(path))) == ["road", "sky"]
    path.write_text("road,128,64,128\n\nsky 70 130 180\n")
    with pytest.raises(ValueError, match=r"classes.txt:3: not NAME,R,G,B"):
        pelorin.classes(a, path)


def test_bad_palettes_and_values():
    a = np.zeros((2, 2, 3), np.uint8)
    with pytest.raises(ValueError, match="given twice"):
        pelorin.classes(a, [("a", "red"), ("a", "blue")])
    with pytest.raises(ValueError, match="no class"):
        pelorin.classes(a, {})
    with pytest.raises(ValueError, match="colour"):
        pelorin.split(a, {"a": "no such colour"})
    with pytest.raises(TypeError):
        pelorin.classes(a, 5)
    with pytest.raises(ValueError, match="tolerance"):
        pelorin.classes(a, {"a": "red"}, tolerance=256)
    with pytest.raises(ValueError, match="unmatched"):
        pelorin.classes(a, {"a": "red"}, unmatched=65536)


def test_the_same_numbers_as_pelorin_cli(cli, tmp_path):
    colours = class_colours(12)
    a = label_picture(colours, (31, 45), 0)
    path = tmp_path / "labels.png"
    pelorin.write(path, a)
    palette = tmp_path / "p.txt"
    palette.write_text("".join(f"c{k},{r},{g},{b}\n" for k, (r, g, b) in enumerate(colours)))
    cli("classes", "--palette", palette, "-o", tmp_path / "map.png", path)
    back = tmp_path / "back.png"
    cli("colours", "--palette", palette, "-o", back, tmp_path / "map.png")
    numbers = pelorin.classes(a, palette)
    expected = np.array([(0, 0, 0)] + colours, dtype=np.uint8)[numbers]
    np.testing.assert_array_equal(pelorin.read(back), expected)
