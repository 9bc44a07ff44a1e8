"""Texts in and out: str and bytes, names that are not UTF-8."""

from __future__ import annotations

import pytest

import norvane
from norvane import Cname, parse


@pytest.mark.parametrize("raw", [
    b"@lib.zelle(ansicht):\xc3\x9c1",          # UTF-8
    b"@l\xff.c(v):I\x80\xfe(2)",               # not UTF-8
    b"@l.c(v):a\tb\nc\x01",                    # control bytes are name bytes
])
def test_any_name_survives_a_round_trip(raw):
    with parse(raw) as from_bytes, parse(raw.decode("utf-8", "surrogateescape")) as from_str:
        for c in (from_bytes, from_str):
            assert str(c).encode("utf-8", "surrogateescape") == raw
            assert c.parent(0).encode("utf-8", "surrogateescape") == raw
        assert [(lv.library, lv.ident) for lv in from_bytes] == [(lv.library, lv.ident) for lv in from_str]


def test_names_of_every_call_decode_with_surrogateescape():
    odd = b"\xe9t\xe9".decode("utf-8", "surrogateescape")
    c = Cname.build(odd, "c", "v").add(odd.encode("utf-8", "surrogateescape"), lib="l", cell=odd,
                                       view="v").add("x")
    assert c[0].library == odd and c[1].ident == odd and c[1].cell == odd
    assert str(c) == f"@{odd}.c(v):{odd}@l.{odd}(v):x"
    norvane.register_cell(odd + "1", odd, odd + "2", odd)
    assert norvane.new_cell_name(odd + "1") == odd + "2"
    assert norvane.updated(f"@w.{odd}1(v):x") == f"@{odd}.{odd}2(v):x"
    assert norvane.replace_cell_view(f"@w.{odd}(v):x", odd, "v", "c", odd) == f"@w.c({odd}):x"


def test_a_str_that_utf8_cannot_carry_is_refused():
    with pytest.raises(UnicodeEncodeError):
        parse("@l.c(v):\ud800")
