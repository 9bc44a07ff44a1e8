"""The cell registry and the one-step rewrites. Registrations last as long
as the process, so every test registers cells of its own names."""

from __future__ import annotations

import ctypes

import pytest

import norvane
from norvane import CnameError, new_cell_name, register_cell, replace_cell_view, updated

T = "@work.top(sch):I1@cells.mid(sym):I2(3)"


@pytest.mark.parametrize("text, old, new, expected", [
    (T, ("mid", "sym"), ("mid3", "sch3"), "@work.top(sch):I1@cells.mid3(sch3):I2(3)"),
    (T, ("top", "sch"), ("top2", "sch2"), "@work.top2(sch2):I1@cells.mid(sym):I2(3)"),
    (T, ("mid", "sch"), ("a", "b"), T),
    (T, ("MID", "sym"), ("a", "b"), T),
    ("@work.top(sch):I1@cells.mid(sym):I2@cells.mid(sym):I3", ("mid", "sym"), ("x", "y"),
     "@work.top(sch):I1@cells.x(y):I2@cells.mid(sym):I3"),
    ("@work.top(sch):I1:I2@cells.mid(sym):I3", ("mid", "sym"), ("x", "y"),
     "@work.top(sch):I1:I2@cells.x(y):I3"),
    ("@work.top(sch):I1@cells.leaf(sym)", ("leaf", "sym"), ("x", "y"), "@work.top(sch):I1@cells.x(y)"),
    ("@work.top(sch):I1", ("top", "sch"), ("x", "y"), "@work.x(y):I1"),
    # The last level is a candidate too, since its binding is printed.
    ("@work.top(sch)", ("top", "sch"), ("x", "y"), "@work.x(y)"),
])
def test_replace_cell_view(text, old, new, expected):
    assert replace_cell_view(text, *old, *new) == expected


@pytest.mark.parametrize("text, keep, expected", [
    ("@w.t(s):I1:I2@l.c(v)", True, "@w.t(s):I1:I2@l.x(y)"),
    ("@w.t(s):I1:I2@l.c(v)", False, "@w.t(s):I1:I2"),
    ("@w.t(s):I1@l.c(v):I2@l.c(v)", True, "@w.t(s):I1@l.x(y):I2@l.c(v)"),
    ("@w.t(s):I1@l.c(v):I2@l.c(v)", False, "@w.t(s):I1@l.x(y):I2"),
    ("@w.c(v):I1", False, "@w.x(y):I1"),
])
def test_replace_cell_view_keeps_the_last_binding_unless_told(text, keep, expected):
    assert replace_cell_view(text, "c", "v", "x", "y", keep_last_binding=keep) == expected


@pytest.mark.parametrize("new_cell, new_view, words", [
    ("xil.prims", "v", r"new_cell 'xil.prims' cannot stand as a name in a cname \(quoted, "),
    ("c", "", "new_view '' cannot stand"),
    ("007", "v", "new_cell '007' reads back as '7'"),
])
def test_replace_cell_view_refuses_names_that_would_not_read_back(new_cell, new_view, words):
    with pytest.raises(ValueError, match=words):
        replace_cell_view("@w.t(s):I1", "t", "s", new_cell, new_view)


def test_replace_cell_view_with_names_longer_than_the_text():
    long_cell, long_view = "c" * 300_000, "v" * 200_000
    assert replace_cell_view("@w.top(s):I1:I2", "top", "s", long_cell, long_view) == \
        f"@w.{long_cell}({long_view}):I1:I2"


@pytest.mark.parametrize("call", [
    lambda text: replace_cell_view(text, "a", "b", "c", "d"),
    updated,
])
@pytest.mark.parametrize("text", ["", "@a", "@a.b(c):x(2147483648)", ":I1"])
def test_rewrites_of_an_invalid_text_raise_cname_error(call, text):
    with pytest.raises(CnameError, match="not a valid cname"):
        call(text)


@pytest.mark.parametrize("registrations, text, expected", [
    ([], "@work.top(sch):I1@cells.r0mid(sym):I2(3)", "@work.top(sch):I1@cells.r0mid(sym):I2(3)"),
    ([("r1mid", "newlib", "r1mid", "sym2")], "@work.top(sch):I1@cells.r1mid(sym):I2(3)",
     "@work.top(sch):I1@newlib.r1mid(sym2):I2(3)"),
    # The new cell is not registered itself: the view stays.
    ([("r2mid", "newlib", "r2mid2", "sym2")], "@work.top(sch):I1@cells.r2mid(sym):I2(3)",
     "@work.top(sch):I1@newlib.r2mid2(sym):I2(3)"),
    # ... and when it is, its registration gives the view, and no further rename.
    ([("r3a", "L2", "r3b", "V2"), ("r3b", "L3", "r3e", "V3")], "@w.r3a(v):I1@x.r3b(v):I2",
     "@L2.r3b(V3):I1@L3.r3e(v):I2"),
    ([("r4top", "lib9", "r4top", "view9")], "@work.r4top(sch):I1", "@lib9.r4top(view9):I1"),
    # A later registration of a name replaces the earlier one.
    ([("r5", "a", "r5", "x"), ("r5", "b", "r5", "y")], "@w.r5(v):I1", "@b.r5(y):I1"),
    # Names are compared whole, byte for byte.
    ([("r6", "a", "r6", "x")], "@w.R6(v):I1@w.r6 (v):I2@w.r6(v):I3", "@w.R6(v):I1@w.r6 (v):I2@a.r6(x):I3"),
])
def test_updated_applies_the_registered_cells(registrations, text, expected):
    for registration in registrations:
        register_cell(*registration)
    assert updated(text) == expected


def test_updated_with_registered_names_longer_than_the_text():
    long = "n" * 50_000
    register_cell("r7", long, "r7", long + "v")
    text = "@w.r7(s)" + "".join(f":I{i}@w.r7(s)" for i in range(1, 20)) + ":last"
    level = f"@{long}.r7({long}v)"
    assert updated(text) == level + "".join(f":I{i}{level}" for i in range(1, 20)) + ":last"


@pytest.mark.parametrize("registration, asked, expected", [
    (None, "r8unknown", None),
    (("r9", "L2", "r9new", "V2"), "r9", "r9new"),
    (("r9", "L2", "r9new", "V2"), "R9", None),
    (("r9", "L2", "r9new", "V2"), "r9 ", None),
    (("r11", "L2", "r11" + "x" * 100_000, "V2"), "r11", "r11" + "x" * 100_000),
    (None, "r12" + "y" * 100_000, None),
    (("r12b", "L2", "r12b", "V2"), "r12b", "r12b"),
])
def test_new_cell_name(registration, asked, expected):
    if registration:
        register_cell(*registration)
    assert new_cell_name(asked) == expected


@pytest.mark.parametrize("arguments, error", [
    (("r13", "l", "c", None), TypeError),
    (("r13", "l", "c\0", "v"), ValueError),
    (("r13", "xil.prims", "c", "v"), ValueError),
    (("r13", "l", "", "v"), ValueError),
    (("r13", "l", "c", "(v)"), ValueError),
    (("r13", "007", "c", "v"), ValueError),
    ((b"r13", b"l", 3, b"v"), TypeError),
])
def test_register_cell_refuses_texts_the_library_cannot_take(arguments, error):
    with pytest.raises(error):
        register_cell(*arguments)
    assert new_cell_name("r13") is None


def test_registered_cells_do_not_touch_parsed_cnames():
    register_cell("r14", "L", "r14new", "V")
    with norvane.parse("@w.r14(v):I1") as c:
        assert c[0].cell == "r14" and str(c) == "@w.r14(v):I1"


@pytest.mark.parametrize("keep, expected", [
    (True, "@L.r15new(V):I1@L.r15new(V):I2@L.r15new(V)"),
    (False, "@L.r15new(V):I1@L.r15new(V):I2"),
])
def test_updated_keeps_the_last_binding_unless_told(keep, expected):
    register_cell("r15", "L", "r15new", "V")
    register_cell("r15new", "L", "r15new", "V")
    assert updated("@w.r15(v):I1@w.r15(v):I2@w.r15(v)", keep_last_binding=keep) == expected
    assert updated("@w.r15(v):I1@w.r15(v):I2@w.r15(v)") == updated(
        "@w.r15(v):I1@w.r15(v):I2@w.r15(v)", True)


def test_a_cell_registered_outside_the_package_never_overflows_a_rewrite():
    # A host in the same process registers through the library itself; the
    # package learns of the names only from what the library prints.
    raw = ctypes.CDLL(norvane.library_path)
    raw.dsRegisterCell.argtypes = [ctypes.c_char_p] * 4
    raw.dsRegisterCell.restype = None
    big = b"B" * 1_000_000
    raw.dsRegisterCell(b"r16", big, big + b"c", big + b"v")
    raw.dsRegisterCell(big + b"c", big, big + b"c", big + b"v")
    level = "@" + "B" * 1_000_000 + "." + "B" * 1_000_000 + "c(" + "B" * 1_000_000 + "v)"
    assert updated("@w.r16(s):I1@x.r16(s):I2(3)@x.r16(s)") == f"{level}:I1{level}:I2(3){level}"
    assert new_cell_name("r16") == "B" * 1_000_000 + "c"
    # And the printing buffer that such a text needs is not kept.
    assert updated("@w.t(s):I1") == "@w.t(s):I1"
