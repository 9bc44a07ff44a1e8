"""Parsing, reading levels, printing and building cnames."""

from __future__ import annotations

import gc
import threading

import pytest

import norvane
from norvane import Cname, CnameError, parse

T = "@work.top(sch):I1@cells.mid(sym):I2(3)"

# (text, levels as (ident, index, library, cell, view))
PARSED = [
    (T, [(None, None, "work", "top", "sch"), ("I1", None, "cells", "mid", "sym"),
         ("I2", 3, None, None, None)]),
    ("@work.top(sch)", [(None, None, "work", "top", "sch")]),
    ("@007.008(009):x(007)", [(None, None, "7", "8", "9"), ("x", 7, None, None, None)]),
    ("@a.b(c):x(0):y(2147483647)", [(None, None, "a", "b", "c"), ("x", 0, None, None, None),
                                    ("y", 2147483647, None, None, None)]),
    ("@\\my.lib\\.c(v):I1", [(None, None, "\\my.lib\\", "c", "v"), ("I1", None, None, None, None)]),
    ("@ l . c ( v ):-1", [(None, None, " l ", " c ", " v "), ("-1", None, None, None, None)]),
]


def levels_of(cname: Cname):
    return [(lv.ident, lv.index, lv.library, lv.cell, lv.view) for lv in cname]


@pytest.mark.parametrize("text, levels", PARSED)
def test_parse_reads_every_level(text, levels):
    with parse(text) as c:
        assert levels_of(c) == levels
        assert len(c) == len(levels)
        assert c.depth == len(levels) - 1
        assert [lv.number for lv in c] == list(range(len(levels)))


@pytest.mark.parametrize("text", [
    "", "@a", "@a.b", "@a.b(c", "work.top(sch)", "@a.b(c):", "@a.b(c):12", "@a.b(c)x",
    "@a.b(c):x(2147483648)", "@a.b(c):x(-1)", "@a.b(c):x(y)", "@a.b(c)@d.e(f)",
])
def test_invalid_text_raises_cname_error_naming_it(text):
    with pytest.raises(CnameError) as caught:
        parse(text)
    assert isinstance(caught.value, ValueError)
    assert caught.value.text == text
    assert str(caught.value) == (f"not a valid cname at column {caught.value.column}: "
                                 f"{caught.value.reason}: {text!r}")


@pytest.mark.parametrize("text, error", [
    ("@a.b(c):x\0y", CnameError),
    (b"@a.b(c)\0", CnameError),
    (None, TypeError),
    (12, TypeError),
    (bytearray(b"@a.b(c)"), TypeError),
])
def test_text_that_cannot_reach_the_library(text, error):
    with pytest.raises(error):
        parse(text)


def test_indexing_counts_from_either_end():
    with parse(T) as c:
        assert c[-1].ident == "I2" and c[-1].number == 2
        assert c[-3].cell == "top"
        assert [lv.ident for lv in c[1:]] == ["I1", "I2"]
        for bad in (3, -4):
            with pytest.raises(IndexError):
                c[bad]


# (text, call, argument, expected text; None: the library prints nothing)
PRINTED = [
    (T, "str", None, T),
    (T, "parent", 1, "@work.top(sch):I1"),
    (T, "parent", 2, "@work.top(sch)"),
    (T, "parent", 3, None),
    (T, "parent", -1, None),
    (T, "subdesign", 0, T),
    (T, "subdesign", 1, "@cells.mid(sym):I2(3)"),
    (T, "subdesign", 2, None),
    (T, "subdesign", -1, None),
    ("@work.top(sch):I1(0)@cells.mid(sym):I2:I3", "parent", 2, "@work.top(sch):I1(0)"),
    ("@work.top(sch):I1(0)@cells.mid(sym):I2:I3", "subdesign", 1, "@cells.mid(sym):I2:I3"),
    ("@work.top(sch):I1(0)@cells.mid(sym):I2:I3", "subdesign", 2, None),
    ("@work.top(sch)", "str", None, "@work.top(sch)"),
    ("@work.top(sch)", "subdesign", 0, None),
    ("@007.a(b):x(007)", "str", None, "@7.a(b):x(7)"),
    # The last level's binding: str() keeps it, the library's printers do not.
    ("@w.t(s):I1@c.mid(sym)", "str", None, "@w.t(s):I1@c.mid(sym)"),
    ("@w.t(s):I1@c.mid(sym)", "cname", None, "@w.t(s):I1"),
    ("@w.t(s):I1@c.mid(sym)", "parent", 0, "@w.t(s):I1"),
    ("@w.t(s):I1@c.mid(sym)", "subdesign", 0, "@w.t(s):I1"),
    (T, "cname", None, T),
]


def printed(cname: Cname, call: str, argument):
    if call == "str":
        return str(cname)
    return cname.cname() if call == "cname" else getattr(cname, call)(argument)


@pytest.mark.parametrize("text, call, argument, expected", PRINTED)
def test_printers(text, call, argument, expected):
    with parse(text) as c:
        if expected is None:
            with pytest.raises(ValueError, match=f"no {call}"):
                printed(c, call, argument)
        else:
            assert printed(c, call, argument) == expected


@pytest.mark.parametrize("call", ["parent", "subdesign"])
@pytest.mark.parametrize("argument, error", [(2 ** 31, OverflowError), (-(2 ** 31) - 1, OverflowError),
                                             ("1", TypeError), (1.0, TypeError)])
def test_printer_arguments_outside_32_bits_are_refused(call, argument, error):
    with parse(T) as c:
        with pytest.raises(error):
            getattr(c, call)(argument)


@pytest.mark.parametrize("hidden, expected", [
    (False, "@work.top(chips):I1(4)@cells.pad(chips):I2"),
    (True, "@work.top(chips):I1(4):I2"),
])
def test_hide_chips_drops_instance_bindings_with_view_chips(hidden, expected):
    norvane.hide_chips(hidden)
    with parse("@work.top(chips):I1(4)@cells.pad(chips):I2") as c:
        assert c.cname() == expected
        assert str(c) == "@work.top(chips):I1(4)@cells.pad(chips):I2"
        assert c.subdesign(1) == "@cells.pad(chips):I2"
    assert norvane.updated("@work.top(chips):I1(4)@cells.pad(chips):I2") == expected


def test_build_and_add_levels():
    c = Cname.build("lib", "top", "schematic")
    assert levels_of(c) == [(None, None, "lib", "top", "schematic")]
    assert str(c) == "@lib.top(schematic)"
    assert c.add("I1", 0, "cells", "mid", "sym") is c
    c.add("I2", 5).add("I3", 2 ** 31 - 1).add("I4", None, "l", "c", "v")
    assert str(c) == "@lib.top(schematic):I1(0)@cells.mid(sym):I2(5):I3(2147483647):I4@l.c(v)"
    assert c.cname() == "@lib.top(schematic):I1(0)@cells.mid(sym):I2(5):I3(2147483647):I4"
    assert c[2].index == 5 and c[2].library is None
    assert c.parent(3) == "@lib.top(schematic):I1(0)"
    c.close()


@pytest.mark.parametrize("arguments, error", [
    (dict(ident="I", lib="l", cell="c"), ValueError),
    (dict(ident="I", view="v"), ValueError),
    (dict(ident="I", index=-1), ValueError),
    (dict(ident="I", index=-7), ValueError),
    (dict(ident="a:b\\"), ValueError),
    (dict(ident="I", index=2 ** 31), OverflowError),
    (dict(ident="I", index=True and 1.5), TypeError),
    (dict(ident=None), TypeError),
    (dict(ident="I\0"), ValueError),
])
def test_add_refuses_what_the_library_would_drop_or_misread(arguments, error):
    with parse(T) as c:
        with pytest.raises(error):
            c.add(**arguments)
        assert str(c) == T


def test_add_below_a_parsed_cname():
    with parse("@work.top(sch):I1") as c:
        c.add("I2", 3, "l", "c", "v").add("I3")
        assert str(c) == "@work.top(sch):I1:I2(3)@l.c(v):I3"
        assert c.depth == 3


@pytest.mark.parametrize("level, expected", [
    (2, "@work.top(sch):I1@cells.mid(sym):J(3)"),
    (-1, "@work.top(sch):I1@cells.mid(sym):J(3)"),
    (1, "@work.top(sch):J@cells.mid(sym):I2(3)"),
])
def test_set_ident(level, expected):
    with parse(T) as c:
        c.set_ident(level, "J")
        assert c[level].ident == "J"
        assert str(c) == expected


@pytest.mark.parametrize("level", [3, -4])
def test_set_ident_out_of_range(level):
    with parse(T) as c:
        with pytest.raises(IndexError):
            c.set_ident(level, "J")
        assert str(c) == T


def test_printed_text_grows_with_long_names():
    # Every printer must make room for what the names grew to since the
    # parse; a short buffer would cut the text (or worse).
    long = "n" * 100_000
    with parse(T) as c:
        c.set_ident(1, long)
        c.set_ident(2, long + "x")
        c.add(long, 0, long, long, long).add("last", 2147483647)
        expected = f"@work.top(sch):{long}@cells.mid(sym):{long}x(3):{long}(0)@{long}.{long}({long}):last(2147483647)"
        assert str(c) == expected
        assert c.parent(1) == expected[:expected.rindex(":last")].rsplit("@", 1)[0]
        assert c.subdesign(1) == expected[expected.index("@cells"):]
    built = Cname.build(long, long, long).add(long, 7)
    assert str(built) == f"@{long}.{long}({long}):{long}(7)"


def test_long_parsed_names_print_whole():
    name = "x" * 1_000_000
    text = f"@{name}.{name}({name}):{name}(12)@\\{name}.{name}\\.c(v):{name}"
    with parse(text) as c:
        assert str(c) == text
        assert c[1].library == f"\\{name}.{name}\\"


def test_close_releases_once_and_closed_cnames_refuse_calls():
    c = parse(T)
    level = c[1]
    c.close()
    c.close()
    assert c.closed
    for use in (str, bytes, len, lambda c: c.cname(), lambda c: c.parent(1), lambda c: c.subdesign(0), lambda c: c[0],
                lambda c: c.add("I"), lambda c: c.set_ident(0, "J"), lambda c: c.depth):
        with pytest.raises(ValueError, match="closed"):
            use(c)
    for field in ("ident", "index", "library", "cell", "view"):
        with pytest.raises(ValueError, match="closed"):
            getattr(level, field)
    assert repr(c) == "<norvane.Cname closed>"


def test_with_closes_and_a_level_keeps_its_cname_alive():
    with parse(T) as c:
        pass
    assert c.closed
    level = parse(T)[1]  # the Cname itself is dropped at once
    gc.collect()
    assert (level.ident, level.cell) == ("I1", "mid")


def test_cname_cannot_be_made_directly():
    with pytest.raises(TypeError):
        Cname()


def test_repr():
    with parse(T) as c:
        assert repr(c) == f"<norvane.Cname {T!r}>"
        assert repr(c[2]) == "<norvane.Level 2 ident='I2' index=3>"


def test_replacing_an_identifier_again_and_again_keeps_the_printing_buffer_small():
    # Printing sizes nothing in advance: the thread's buffer grows only as
    # far as the longest text printed, however often a name is replaced.
    # A thread of its own starts with a buffer of its own.
    from norvane import _library
    seen = {}

    def work():
        with parse(T) as c:
            for round in range(20_000):
                c.set_ident(2, "J" * 100 + str(round % 7))
            seen["text"] = str(c)
        seen["size"] = _library.buffers.entry[1]

    thread = threading.Thread(target=work)
    thread.start()
    thread.join()
    assert seen["text"] == f"@work.top(sch):I1@cells.mid(sym):{'J' * 100}{19_999 % 7}(3)"
    assert seen["size"] <= 4096
