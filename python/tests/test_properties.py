"""Round trips over generated canonical cnames: the text a cname is printed
as parses back to the same levels and prints the same again."""

from __future__ import annotations

from hypothesis import given, settings
from hypothesis import strategies as st

import norvane
from norvane import Cname, parse

PUNCTUATION = b"():.@"
# Every byte that may stand in an unquoted name.
NAME_BYTES = [b for b in range(1, 256) if b not in PUNCTUATION]
DIGITS = set(b"0123456789")

# Not all digits (that is a number), and not opening with a backslash, which
# could open a quoted name reaching into the text that follows.
plain_names = st.lists(st.sampled_from(NAME_BYTES), min_size=1, max_size=12).map(bytes).filter(
    lambda name: not set(name) <= DIGITS and not name.startswith(b"\\"))
# A backslash-quoted name with punctuation inside ends at its closing backslash.
quoted_names = st.tuples(
    st.lists(st.sampled_from([b for b in range(1, 256) if b != ord("\\")]), max_size=8).map(bytes),
    st.sampled_from(PUNCTUATION), st.lists(st.sampled_from([b for b in range(1, 256) if b != ord("\\")]),
                                           max_size=8).map(bytes),
).map(lambda parts: b"\\" + parts[0] + bytes([parts[1]]) + parts[2] + b"\\")
names = st.one_of(plain_names, quoted_names)
numbers = st.integers(min_value=0, max_value=2 ** 31 - 1).map(lambda n: str(n).encode())
words = st.one_of(names, numbers)
bindings = st.tuples(words, words, words)
instances = st.tuples(names, st.one_of(st.none(), st.integers(0, 2 ** 31 - 1)), st.one_of(st.none(), bindings))


def binding_text(binding):
    lib, cell, view = binding
    return b"@" + lib + b"." + cell + b"(" + view + b")"


@st.composite
def cnames(draw, last_binding=False):
    """(text, levels): a canonical cname and the levels it stands for. The
    last level has no binding unless ``last_binding``: the library's
    printers never print one there."""
    top = draw(bindings)
    steps = draw(st.lists(instances, max_size=6))
    if steps and not last_binding:
        steps[-1] = steps[-1][:2] + (None,)
    text = binding_text(top)
    levels = [(None, None) + tuple(top)]
    for ident, index, binding in steps:
        text += b":" + ident + (b"" if index is None else b"(%d)" % index)
        levels.append((ident, index) + (binding or (None, None, None)))
        if binding:
            text += binding_text(binding)
    return text, levels


def as_bytes(value):
    return None if value is None else value.encode("utf-8", "surrogateescape")


def read_levels(cname: Cname):
    return [(as_bytes(lv.ident), lv.index, as_bytes(lv.library), as_bytes(lv.cell), as_bytes(lv.view))
            for lv in cname]


@settings(max_examples=300, deadline=None)
@given(cnames())
def test_canonical_cnames_print_as_they_were_written(case):
    text, levels = case
    as_str = text.decode("utf-8", "surrogateescape")
    with parse(as_str) as c:
        assert read_levels(c) == levels
        printed = str(c)
        assert printed == as_str
        with parse(printed) as again:
            assert read_levels(again) == levels
        for up in range(c.depth + 1):
            with parse(c.parent(up)) as parent:
                top = c.depth - up
                expected = levels[:top] + [levels[top][:2] + (None, None, None)] if top else levels[:1]
                assert read_levels(parent) == expected


@settings(max_examples=200, deadline=None)
@given(cnames())
def test_a_built_cname_prints_what_its_levels_say(case):
    text, levels = case
    _, _, lib, cell, view = levels[0]
    built = Cname.build(lib, cell, view)
    for ident, index, lib, cell, view in levels[1:]:
        built.add(ident, index, lib, cell, view)
    with built, parse(text) as parsed:
        assert str(built) == str(parsed)
        assert read_levels(built) == levels


@settings(max_examples=100, deadline=None)
@given(cnames(), st.lists(st.tuples(plain_names, plain_names, plain_names), max_size=3))
def test_updated_equals_the_parse_of_its_own_output(case, renames):
    text, _ = case
    for cell, new_lib, new_view in renames:
        norvane.register_cell(b"prop_" + cell, new_lib, b"prop_" + cell, new_view)
    once = norvane.updated(text)
    with parse(once) as c:
        assert str(c) == once
