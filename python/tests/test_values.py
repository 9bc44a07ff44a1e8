"""A Cname as a value: lossless text, equality, copies and pickles made by
parsing that text again, records of levels, and a repr that is always
safe to ask for."""

from __future__ import annotations

import copy
import multiprocessing
import pickle
from concurrent.futures import ProcessPoolExecutor

import pytest
from hypothesis import given, settings

import norvane
from norvane import Cname, CnameError, LevelRecord, parse
from test_properties import cnames

# Texts whose lossless form is the text itself: the last level's binding,
# quoted names, numbers, bytes that are not UTF-8.
LOSSLESS = [
    "@work.top(sch):I1@cells.mid(sym):I2(3)",
    "@work.top(sch):I1@cells.mid(sym)",
    "@w.t(s):I1(0)@l.c(chips):I2@l.c(chips)",
    "@\\my.lib\\.c(v):\\a:b\\(7)@12.34(56)",
    b"@l\xff.c(v):I\x80\xfe(2)@x.y(z)".decode("utf-8", "surrogateescape"),
]


@pytest.mark.parametrize("text", LOSSLESS)
@pytest.mark.parametrize("hidden", [False, True])
def test_str_and_bytes_are_the_whole_text_whatever_chips_says(text, hidden):
    norvane.hide_chips(hidden)
    with parse(text) as c:
        assert str(c) == text
        assert bytes(c) == text.encode("utf-8", "surrogateescape")
        with parse(bytes(c)) as again:
            assert again == c


def test_cname_prints_what_the_library_prints():
    with parse("@w.t(s):I1(0)@l.c(chips):I2@l.c(chips)") as c:
        assert c.cname() == "@w.t(s):I1(0)@l.c(chips):I2"
        norvane.hide_chips(True)
        assert c.cname() == "@w.t(s):I1(0):I2"
        assert str(c) == "@w.t(s):I1(0)@l.c(chips):I2@l.c(chips)"


@settings(max_examples=200, deadline=None)
@given(cnames(last_binding=True))
def test_the_lossless_text_of_any_cname_is_its_canonical_text(case):
    text, levels = case
    with parse(text) as c:
        assert bytes(c) == text
        assert str(c) == text.decode("utf-8", "surrogateescape")


def test_str_never_asks_the_resolver_and_is_stable():
    asked = []

    def resolver(parent_cell, ident):
        asked.append(ident)
        return ("hl", "hc", "hv")

    norvane.set_resolver(resolver)
    text = "@work.top(sch):I1@cells.mid(sym):I2(3)"
    with parse(text, resolve=True) as c:
        assert str(c) == text and repr(c) == f"<norvane.Cname {text!r} resolve=True>"
        assert asked == []
        assert c.cname() == "@hl.hc(hv):I1@hl.hc(hv):I2(3)"
        assert str(c) == text  # the answers are not part of the text


# ---- equality and hashing ----

@pytest.mark.parametrize("a, b, equal", [
    (("@w.t(s):I1", False), ("@w.t(s):I1", False), True),
    (("@w.t(s):I1(007)", False), ("@w.t(s):I1(7)", False), True),
    (("@w.t(s):I1", False), ("@w.t(s):I1", True), False),
    (("@w.t(s):I1@l.c(v)", False), ("@w.t(s):I1", False), False),
    (("@w.t(s):I1", False), ("@w.t(s):i1", False), False),
])
def test_equality_is_by_lossless_text_and_resolve_flag(a, b, equal):
    with parse(*a) as x, parse(*b) as y:
        assert (x == y) is equal and (x != y) is not equal


def test_a_cname_is_unhashable_and_compares_with_nothing_else():
    with parse("@w.t(s):I1") as c:
        with pytest.raises(TypeError, match="unhashable"):
            hash(c)
        with pytest.raises(TypeError):
            {c}
        assert c != "@w.t(s):I1"
        other = parse("@w.t(s):I1")
        other.close()
        assert c != other and other == other


# ---- copies and pickles ----

COPIES = [copy.copy, copy.deepcopy, lambda c: pickle.loads(pickle.dumps(c)),
          lambda c: pickle.loads(pickle.dumps(c, protocol=0))]


@pytest.mark.parametrize("duplicate", COPIES)
@pytest.mark.parametrize("resolve", [False, True])
def test_a_copy_is_a_new_cname_parsed_from_the_text(duplicate, resolve):
    text = LOSSLESS[3]
    original = parse(text, resolve=resolve)
    twin = duplicate(original)
    assert twin is not original and twin == original and twin.resolve is resolve
    # Each holds a state of its own: changing or releasing one leaves the other.
    twin.set_ident(1, "J")
    assert str(original) == text
    original.close()
    assert str(twin) == text.replace("\\a:b\\", "J")
    del original
    assert twin[1].cell == "34"
    twin.close()


def test_copies_of_a_built_cname_hold_the_quoted_names():
    built = Cname.build("xil.prims", "c", "v").add("a:b", 3, "l", "c2", "v2")
    for twin in (copy.deepcopy(built), pickle.loads(pickle.dumps(built))):
        assert [lv.as_tuple() for lv in twin] == [lv.as_tuple() for lv in built]


def test_a_container_of_cnames_deep_copies_each_once():
    c = parse("@w.t(s):I1")
    copied = copy.deepcopy([c, c])
    assert copied[0] is copied[1] and copied[0] is not c and copied[0] == c


def test_a_closed_cname_cannot_be_copied():
    c = parse("@w.t(s):I1")
    c.close()
    for duplicate in COPIES:
        with pytest.raises(ValueError, match="closed"):
            duplicate(c)


def printed_in_a_worker(cname):
    """Runs in a process of its own: returns what it received and a cname
    it made, through pickles."""
    cname.add("fromworker", 1)
    return str(cname), cname.resolve, cname, parse("@p.q(r):worker")


def parse_in_a_worker(text):
    return parse(text)


def test_cnames_cross_a_spawned_process_pool():
    texts = LOSSLESS[:4]
    sent = [parse(text, resolve=bool(i % 2)) for i, text in enumerate(texts)]
    with ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("spawn")) as pool:
        results = list(pool.map(printed_in_a_worker, sent))
        with pytest.raises(CnameError) as caught:
            pool.submit(parse_in_a_worker, "@a.b(c):x(2147483648)").result()
    for cname, (text, resolve, back, made) in zip(sent, results):
        assert text == str(cname) + ":fromworker(1)"
        assert resolve is cname.resolve and back.resolve is cname.resolve
        assert str(back) == text and str(made) == "@p.q(r):worker"
    assert (caught.value.column, caught.value.reason) == (11, "number 2147483648 is too large")


# ---- levels as records ----

def test_a_level_reads_as_a_plain_record():
    with parse("@work.top(sch):I1@cells.mid(sym):I2(3)") as c:
        records = [lv.as_tuple() for lv in c]
    assert records == [(0, None, None, "work", "top", "sch"), (1, "I1", None, "cells", "mid", "sym"),
                       (2, "I2", 3, None, None, None)]
    assert isinstance(records[1], LevelRecord) and records[1].cell == "mid" and records[2].index == 3
    assert pickle.loads(pickle.dumps(records)) == records


def test_a_record_of_a_resolving_cname_holds_the_answers():
    norvane.set_resolver(lambda parent_cell, ident: ("hl", f"h{ident}", "hv"))
    with parse("@work.top(sch):I1:I2(3)", resolve=True) as c:
        assert c[2].as_tuple() == (2, "I2", 3, "hl", "hI2", "hv")


# ---- repr ----

def test_repr_never_asks_the_resolver_never_raises_and_changes_nothing():
    asked = []

    def resolver(parent_cell, ident):
        asked.append(ident)
        return ("hl", "hc", "hv")

    norvane.set_resolver(resolver)
    c = parse("@work.top(sch):I1:I2(3)", resolve=True)
    level = c[2]
    assert repr(c) == "<norvane.Cname '@work.top(sch):I1:I2(3)' resolve=True>"
    assert repr(level) == "<norvane.Level 2 ident='I2' index=3>"
    assert asked == []
    c.close()
    assert repr(c) == "<norvane.Cname closed>"
    assert repr(level) == "<norvane.Level 2 of a closed cname>"


def test_repr_inside_the_resolver_of_the_same_cname():
    seen = []
    holder = {}

    def resolver(parent_cell, ident):
        seen.append((repr(holder["cname"]), str(holder["cname"])))
        return ("hl", "hc", "hv")

    norvane.set_resolver(resolver)
    with parse("@work.top(sch):I1", resolve=True) as c:
        holder["cname"] = c
        assert c.cname() == "@hl.hc(hv):I1"
    assert seen[0] == ("<norvane.Cname '@work.top(sch):I1' resolve=True>", "@work.top(sch):I1")
