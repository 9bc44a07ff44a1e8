"""Building cnames: every name that build, add and set_ident bring in is
held in the form that reads back as itself (quoted where only that does),
or refused with a ValueError naming it, at the call that brings it in."""

from __future__ import annotations

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from norvane import Cname, parse

# (field, name as given, form held; None: refused, with these words)
FORMS = [
    ("ident", "I1", "I1", None),
    ("ident", "a:b", "\\a:b\\", None),
    ("ident", "12", "\\12\\", None),
    ("ident", "007", "\\007\\", None),
    ("ident", "-1", "-1", None),
    ("ident", " sp\tce ", " sp\tce ", None),
    ("ident", "gen[0].u", "\\gen[0].u\\", None),
    ("ident", "", None, "identifier '' cannot be written"),
    ("ident", "$memrd$\\mem$file.v:125$3061", None, "as it stands or between backslashes"),
    ("lib", "xil.prims", "\\xil.prims\\", None),
    ("lib", "12", "12", None),
    ("lib", "0", "0", None),
    ("lib", "2147483648", "\\2147483648\\", None),
    ("lib", "007", None, "library '007' reads back as '7'"),
    ("lib", "", None, "library '' cannot be written"),
    ("cell", "a@b", "\\a@b\\", None),
    ("cell", "00", None, "cell '00' reads back as '0'"),
    ("view", "sch(2)", "\\sch(2)\\", None),
    ("view", "", None, "view '' cannot be written"),
]


def build_with(field, name):
    names = {"lib": "l", "cell": "c", "view": "v", **({field: name} if field != "ident" else {})}
    built = Cname.build(names["lib"], names["cell"], names["view"])
    if field == "ident":
        built.add(name)
    return built


def held(cname, field):
    level = cname[-1]
    return {"ident": level.ident, "lib": level.library, "cell": level.cell, "view": level.view}[field]


@pytest.mark.parametrize("field, name, form, words", FORMS)
def test_build_and_add_hold_the_form_that_reads_back(field, name, form, words):
    if form is None:
        with pytest.raises(ValueError, match=words.replace("(", r"\(").replace("$", r"\$")):
            build_with(field, name)
        return
    with build_with(field, name) as c:
        assert held(c, field) == form
        with parse(str(c)) as again:
            assert held(again, field) == form
            assert str(again) == str(c)


@pytest.mark.parametrize("field, name, form, words", [f for f in FORMS if f[0] != "ident"])
def test_a_binding_below_the_top_follows_the_same_rules(field, name, form, words):
    binding = {"lib": "l", "cell": "c", "view": "v", field: name}
    with Cname.build("w", "t", "s") as c:
        if form is None:
            with pytest.raises(ValueError, match=r"level 1: the "):
                c.add("I1", 2, binding["lib"], binding["cell"], binding["view"])
            assert str(c) == "@w.t(s)" and c.depth == 0
        else:
            c.add("I1", 2, binding["lib"], binding["cell"], binding["view"])
            assert held(c, field) == form
            with parse(str(c)) as again:
                assert [lv.as_tuple() for lv in again] == [lv.as_tuple() for lv in c]


def test_the_examples_of_the_brief_read_back():
    c = Cname.build("xil.prims", "top", "sch").add("a:b").add("12", 0).add("007")
    assert str(c) == "@\\xil.prims\\.top(sch):\\a:b\\:\\12\\(0):\\007\\"
    assert [lv.ident for lv in c] == [None, "\\a:b\\", "\\12\\", "\\007\\"]
    with parse(str(c)) as again:
        assert again == c


def test_a_name_that_opens_a_quote_a_later_name_closes_is_refused_where_it_meets_it():
    c = Cname.build("l", "c", "v").add("\\a")
    assert str(c) == "@l.c(v):\\a"
    with pytest.raises(ValueError, match=r"level 2: the identifier '\\\\a' of level 1 begins a quote"):
        c.add("b\\")
    assert str(c) == "@l.c(v):\\a" and c.depth == 1
    with pytest.raises(ValueError, match="begins a quote"):
        c.add("x", None, "l\\", "c", "v")
    with pytest.raises(ValueError, match="begins a quote"):
        Cname.build("\\l", "c\\", "v")


@pytest.mark.parametrize("index, error", [
    (-5, "level 1: the index -5 cannot be written"),
    (-(2 ** 31), "the index -2147483648 cannot be written"),
    (-1, "pass None"),
])
def test_an_index_that_does_not_read_back_is_refused(index, error):
    with Cname.build("l", "c", "v") as c:
        with pytest.raises(ValueError, match=error):
            c.add("I", index)
        assert c.depth == 0


@pytest.mark.parametrize("level, ident, expected, error", [
    (2, "J", "@work.top(sch):I1@cells.mid(sym):J(3)", None),
    (-1, "a:b", "@work.top(sch):I1@cells.mid(sym):\\a:b\\(3)", None),
    (1, "12", "@work.top(sch):\\12\\@cells.mid(sym):I2(3)", None),
    (1, "", None, "level 1: the identifier '' cannot be written"),
    (0, "J", None, "level 0, the top design, has no identifier"),
    (-3, "J", None, "level 0, the top design"),
])
def test_set_ident_holds_what_reads_back(level, ident, expected, error):
    text = "@work.top(sch):I1@cells.mid(sym):I2(3)"
    with parse(text) as c:
        if error:
            with pytest.raises(ValueError, match=error):
                c.set_ident(level, ident)
            assert str(c) == text
        else:
            c.set_ident(level, ident)
            assert str(c) == expected
            with parse(expected) as again:
                assert again == c


def test_set_ident_refuses_a_quote_that_a_later_name_would_close():
    with parse("@l.c(v):I1:b\\") as c:
        with pytest.raises(ValueError, match="begins a quote"):
            c.set_ident(1, "\\a")
        assert str(c) == "@l.c(v):I1:b\\"


# Names over the bytes that matter to quoting: punctuation, backslashes,
# digits and a few others, any byte but NUL now and then.
_PIECES = [b"a", b"Z", b"\\", b":", b".", b"(", b")", b"@", b"0", b"7", b"1", b" ", b"\xff", b"\xc3\xa9"]
names = st.one_of(
    st.lists(st.sampled_from(_PIECES), max_size=6).map(b"".join),
    st.binary(max_size=6).filter(lambda name: b"\0" not in name),
)
PUNCTUATION = set(b"():.@")


def refusable(field, name):
    """What the rules let a builder refuse: an empty name, a name with a
    backslash (it may hold punctuation or open a quote), and a binding's
    number with leading zeros, which reads back as another number."""
    if not name or b"\\" in name:
        return True
    return field != "ident" and name.isdigit() and len(name) > 1 and name.startswith(b"0") \
        and int(name) <= 2 ** 31 - 1


def expected_form(field, name):
    """How a name without a backslash is held."""
    needs_quotes = bool(set(name) & PUNCTUATION) or (field == "ident" and name.isdigit()) \
        or (field != "ident" and name.isdigit() and int(name) > 2 ** 31 - 1)
    return b"\\" + name + b"\\" if needs_quotes else name


def as_bytes(text):
    return None if text is None else text.encode("utf-8", "surrogateescape")


@settings(max_examples=400, deadline=None)
@given(top=st.tuples(names, names, names),
       steps=st.lists(st.tuples(names, st.one_of(st.none(), st.integers(0, 2 ** 31 - 1)),
                                st.one_of(st.none(), st.tuples(names, names, names))), max_size=3))
def test_built_text_reads_back_or_the_name_is_refused(top, steps):
    given_names = [("lib", top[0]), ("cell", top[1]), ("view", top[2])]
    try:
        c = Cname.build(*top)
        for ident, index, binding in steps:
            given_names.append(("ident", ident))
            if binding:
                given_names += [("lib", binding[0]), ("cell", binding[1]), ("view", binding[2])]
            c.add(ident, index, *(binding or (None, None, None)))
    except ValueError:
        assert any(refusable(field, name) for field, name in given_names)
        return
    with c, parse(bytes(c)) as again:
        assert bytes(again) == bytes(c)
        assert [lv.as_tuple() for lv in again] == [lv.as_tuple() for lv in c]
        held_names = [as_bytes(lv.library) for lv in c[:1]] + [as_bytes(lv.cell) for lv in c[:1]] \
            + [as_bytes(lv.view) for lv in c[:1]]
        for lv in c[1:]:
            held_names.append(as_bytes(lv.ident))
            if lv.library is not None:
                held_names += [as_bytes(lv.library), as_bytes(lv.cell), as_bytes(lv.view)]
        for (field, name), form in zip(given_names, held_names):
            assert form in (name, b"\\" + name + b"\\")
            if b"\\" not in name:
                assert form == expected_form(field, name)
