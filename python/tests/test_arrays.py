# SPDX-License-Identifier: MIT
"""mask, change and count against numpy references, on arrays of every accepted layout."""

import numpy as np
import pytest

import pelorin
from conftest import palette_picture, reference_change, reference_mask

rng = np.random.default_rng(25)

BASE = [(10, 20, 30), (200, 100, 0), (255, 255, 255), (0, 0, 0), (12, 18, 31), (40, 40, 40), (7, 7, 7)]
# Colours to find and their near neighbours, so that a tolerance changes the answer.
NEAR = [tuple(int(v) for v in np.clip(np.array(c) + d, 0, 255)) for c in BASE for d in (-3, -1, 1, 2, 5)]
PALETTE = BASE + NEAR


def views(picture):
    """The same pixels in every layout numpy can give them."""
    h, w, c = picture.shape
    wide = np.concatenate([picture, np.zeros((h, w, 2), np.uint8)], axis=-1)[..., :c]
    return {
        "contiguous": picture,
        "strided": picture[::2, ::3],
        "reversed": picture[::-1, ::-1],
        "channels reversed": picture[..., ::-1],
        "fortran": np.asfortranarray(picture),
        "transposed": picture.transpose(1, 0, 2),
        "wide pixels": wide,
        "broadcast": np.broadcast_to(picture[:1], picture.shape),
    }


CASES = {
    "one exact": ([(10, 20, 30)], 0),
    "one with tolerance": ([(10, 20, 30)], 3),
    "three exact": ([(10, 20, 30), (200, 100, 0), (7, 7, 7)], 0),
    "eight with tolerance": (BASE + [(1, 2, 3)], 2),
    "sixteen exact": (PALETTE[:16], 0),
    "wide tolerance": ([(128, 128, 128)], 127),
}

PICTURES = {
    "rgb": palette_picture(rng, 61, 2500, PALETTE),
    "rgba": palette_picture(rng, 47, 130, PALETTE, channels=4),
}


@pytest.mark.parametrize("case", CASES)
@pytest.mark.parametrize("kind", ["rgb", "rgba"])
def test_mask_count_change_match_numpy(case, kind):
    colours, tolerance = CASES[case]
    for layout, a in views(PICTURES[kind]).items():
        expected = reference_mask(a, colours, tolerance)
        found = pelorin.mask(a, colours, tolerance=tolerance)
        assert found.dtype == np.bool_ and found.shape == a.shape[:2], layout
        np.testing.assert_array_equal(found, expected, err_msg=layout)
        assert pelorin.count(a, colours, tolerance) == expected.sum(), layout
        changed = pelorin.change(a, colours, write=(1, 254, 3), tolerance=tolerance)
        np.testing.assert_array_equal(changed, reference_change(a, colours, (1, 254, 3), tolerance), err_msg=layout)


def test_every_colour_form_finds_the_same():
    a = palette_picture(rng, 30, 40, [(255, 0, 0), (0, 0, 128), (17, 34, 51), (1, 2, 3)])
    expected = reference_mask(a, [(255, 0, 0), (0, 0, 128), (17, 34, 51)])
    forms = [
        [(255, 0, 0), (0, 0, 128), (17, 34, 51)],
        ["red", "NAVY", "#123"],
        ["#ff0000", "#000080", "#112233"],
        ["255,0,0", [0, 0, 128], np.array([17, 34, 51], np.uint8)],
        np.array([[255, 0, 0], [0, 0, 128], [17, 34, 51]]),
    ]
    for find in forms:
        np.testing.assert_array_equal(pelorin.mask(a, find), expected, err_msg=repr(find))
    np.testing.assert_array_equal(pelorin.mask(a, "red"), reference_mask(a, [(255, 0, 0)]))
    np.testing.assert_array_equal(pelorin.mask(a, np.array([1, 2, 3])), reference_mask(a, [(1, 2, 3)]))


def test_change_in_place_and_into_out():
    a = palette_picture(rng, 33, 50, PALETTE)
    expected = reference_change(a, [(10, 20, 30)], (9, 8, 7), 1)
    b = a.copy()
    result = pelorin.change(b, (10, 20, 30), (9, 8, 7), 1, out=b)
    assert result is b
    np.testing.assert_array_equal(b, expected)
    # A strided view changed in place leaves the pixels between untouched.
    c = a.copy()
    view = c[::2, 1::2]
    pelorin.change(view, (10, 20, 30), "white", out=view)
    np.testing.assert_array_equal(view, reference_change(a[::2, 1::2], [(10, 20, 30)], (255, 255, 255)))
    np.testing.assert_array_equal(c[1::2], a[1::2])
    # Into an RGBA array: the flattened colours, alpha made opaque.
    rgba = palette_picture(rng, 20, 30, PALETTE, channels=4)
    out = np.zeros((20, 30, 4), np.uint8)
    pelorin.change(rgba, (10, 20, 30), (5, 5, 5), out=out)
    np.testing.assert_array_equal(out[..., :3], reference_change(rgba, [(10, 20, 30)], (5, 5, 5)))
    assert (out[..., 3] == 255).all()
    pelorin.change(rgba, (10, 20, 30), (5, 5, 5), out=rgba)
    np.testing.assert_array_equal(rgba, out)


def test_change_into_an_overlapping_out_reads_the_original():
    a = palette_picture(rng, 40, 40, PALETTE)
    expected = reference_change(a[1:], [(10, 20, 30)], (0, 255, 0))
    b = a.copy()
    pelorin.change(b[1:], (10, 20, 30), (0, 255, 0), out=b[:-1])
    np.testing.assert_array_equal(b[:-1], expected)


def test_empty_arrays():
    for shape in [(0, 5, 3), (5, 0, 3), (0, 0, 4)]:
        a = np.zeros(shape, np.uint8)
        assert pelorin.mask(a, "black").shape == shape[:2]
        assert pelorin.count(a, "black") == 0
        assert pelorin.change(a, "black").shape == shape[:2] + (3,)


def test_threads_give_the_same_result():
    a = palette_picture(rng, 700, 900, PALETTE)
    before = pelorin.get_threads()
    try:
        pelorin.set_threads(1)
        assert pelorin.get_threads() == 1
        one = pelorin.mask(a, BASE, 2)
        pelorin.set_threads(0)
        assert pelorin.get_threads() >= 1
        np.testing.assert_array_equal(pelorin.mask(a, BASE, 2), one)
    finally:
        pelorin.set_threads(before)


def test_every_row_length_and_its_tail():
    # The gathering works eight pixels at a time and leaves the last few to a plain loop.
    for width in list(range(1, 41)) + [2047, 2048, 2049, 4107]:
        a = palette_picture(rng, 3, width, PALETTE)
        for layout, view in [("contiguous", a), ("row slice", a[:, 1:]), ("rgba", np.dstack([a, a[..., :1]]))]:
            if view.shape[1] == 0:
                continue
            np.testing.assert_array_equal(pelorin.mask(view, BASE[:2], 1), reference_mask(view, BASE[:2], 1),
                                          err_msg=f"{layout} {width}")
            np.testing.assert_array_equal(pelorin.change(view, BASE[0], (9, 9, 9)),
                                          reference_change(view, [BASE[0]], (9, 9, 9)), err_msg=f"{layout} {width}")
            out = np.zeros(view.shape[:2] + (3,), np.uint8)
            pelorin.change(view, BASE[0], (9, 9, 9), out=out)
            np.testing.assert_array_equal(out, reference_change(view, [BASE[0]], (9, 9, 9)))
