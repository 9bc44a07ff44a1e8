"""Host resolution through a Python resolver: what the library asks, what
the answers do, and what happens to a resolver's failures."""

from __future__ import annotations

import ctypes

import pytest

import norvane
from norvane import parse, set_resolver

T = "@work.top(sch):I1@cells.mid(sym):I2(3)"
# Keyed by identifier, and for level 0 by its cell: "top" as parsed, "htop"
# once a pass has answered.
NAMED = {"top": ("hl", "htop", "hv"), "htop": ("hl", "htop", "hv"), "I1": ("hl", "hmid", "hv"), "I2": ("hl", "hleaf", "hv")}


class Recorder:
    """A resolver that answers from a table keyed by identifier (by the
    parent cell for level 0) and records every question."""

    def __init__(self, answers=NAMED):
        self.answers = answers
        self.calls = []

    def __call__(self, parent_cell, ident):
        self.calls.append((parent_cell, ident))
        return self.answers.get(ident if ident is not None else parent_cell)


def test_a_query_resolves_from_the_top_down_and_keeps_the_answers():
    recorder = Recorder()
    set_resolver(recorder)
    assert norvane.get_resolver() is recorder
    with parse(T, resolve=True) as c:
        assert c.resolve
        assert c[0].library == "work"  # present: no question asked
        assert recorder.calls == []
        assert c[2].library == "hl"
        assert recorder.calls == [("top", None), ("htop", "I1"), ("hmid", "I2")]
        assert (c[0].cell, c[1].cell, c[2].cell) == ("htop", "hmid", "hleaf")
        assert len(recorder.calls) == 3


@pytest.mark.parametrize("text, call, argument, expected", [
    (T, "cname", None, "@hl.htop(hv):I1@hl.hmid(hv):I2(3)"),
    (T, "parent", 1, "@hl.htop(hv):I1"),
    (T, "subdesign", 0, "@hl.htop(hv):I1@cells.mid(sym):I2(3)"),
    (T, "subdesign", 1, "@hl.hmid(hv):I2(3)"),
    ("@work.top(sch):I1:I2(7)", "cname", None, "@hl.htop(hv):I1:I2(7)"),
    ("@work.top(sch):I1:I2(7)", "subdesign", 1, ":I2(7)"),
])
def test_printers_print_the_answers(text, call, argument, expected):
    set_resolver(Recorder())
    with parse(text, resolve=True) as c:
        assert (c.cname() if call == "cname" else getattr(c, call)(argument)) == expected


def test_cnames_without_resolve_and_a_removed_resolver_ask_nobody():
    recorder = Recorder()
    set_resolver(recorder)
    with parse(T) as c:
        assert c[2].library is None and c.cname() == T
    set_resolver(None)
    assert norvane.get_resolver() is None
    with parse(T, resolve=True) as c:
        assert c[2].library is None and c.cname() == T
    assert recorder.calls == []


def test_none_stops_the_pass_where_the_resolver_cannot_answer():
    set_resolver(Recorder({"top": ("hl", "htop", "hv")}))
    with parse(T, resolve=True) as c:
        assert c[2].view is None
        assert [(lv.library, lv.cell) for lv in c] == [("hl", "htop"), ("cells", "mid"), (None, None)]


class Boom(Exception):
    pass


class Interrupt(BaseException):
    pass


@pytest.mark.parametrize("raised", [Boom("no such cell"), KeyError("I1"), Interrupt()])
@pytest.mark.parametrize("use", [lambda c: c.cname(), lambda c: c.parent(1), lambda c: c.subdesign(1),
                                 lambda c: c[2].library])
def test_an_exception_of_the_resolver_is_raised_by_the_call(raised, use):
    def resolver(parent_cell, ident):
        if ident == "I1":
            raise raised
        return NAMED[ident or parent_cell]

    set_resolver(resolver)
    with parse(T, resolve=True) as c:
        with pytest.raises(type(raised)) as caught:
            use(c)
        assert caught.value is raised
        # The pass stopped at level 1: level 0 has the answer, level 1 its own names.
        set_resolver(None)
        assert (c[0].cell, c[1].cell) == ("htop", "mid")
        # The cname stays usable.
        set_resolver(Recorder())
        assert c.cname() == "@hl.htop(hv):I1@hl.hmid(hv):I2(3)"


@pytest.mark.parametrize("answer, error, words", [
    ("hl.htop(hv)", TypeError, "returns"),
    (("hl", "htop"), TypeError, "returns"),
    (("hl", "htop", "hv", "x"), TypeError, "returns"),
    (("hl", "htop", 3), TypeError, "str or bytes"),
    (("hl", "ht\0op", "hv"), ValueError, "NUL"),
    (("hl", "htop", "v" * 1024), ValueError, "at most 1023"),
    (("h\udcffl", "htop", "hv\ud800"), UnicodeEncodeError, "surrogate"),
])
def test_a_wrong_answer_stops_the_pass_and_is_raised(answer, error, words):
    set_resolver(lambda parent_cell, ident: answer if ident == "I1" else NAMED[ident or parent_cell])
    with parse(T, resolve=True) as c:
        with pytest.raises(error, match=words):
            c.cname()
        set_resolver(None)
        # Nothing of the wrong answer reached level 1.
        assert (c[1].library, c[1].cell, c[1].view) == ("cells", "mid", "sym")


def test_answers_of_the_largest_size_and_in_bytes():
    big = ("l" * 1023, b"c" * 1023, "v\udcff" + "w" * 1021)
    set_resolver(lambda parent_cell, ident: big)
    with parse(T, resolve=True) as c:
        assert c[2].view == big[2]
        assert c[1].cell == "c" * 1023
        assert c.cname() == f"@{big[0]}.{'c' * 1023}({big[2]}):I1@{big[0]}.{'c' * 1023}({big[2]}):I2(3)"


def test_a_resolver_whose_names_grow_between_calls_never_overflows_a_printer():
    # Every pass brings longer names than the one before, so no size known
    # before a printer's own pass is enough. The text printed is the one of
    # the printer's last pass (a text that did not fit is printed again).
    depth = 60
    text = "@l.c(v)" + "".join(f":I{i}@l.c(v)" for i in range(1, depth)) + f":I{depth}"
    sizes = []

    def growing(parent_cell, ident):
        sizes.append(min(1023, (len(sizes) + 1) * 7))
        return "L" * sizes[-1], "C" * sizes[-1], "V" * sizes[-1]

    set_resolver(growing)
    with parse(text, resolve=True) as c:
        assert c[depth].cell == "C" * min(1023, (depth + 1) * 7)
        for up in (0, 1, depth // 2):
            printed = c.parent(up)
            names = sizes[-(depth - up + 1):]
            expected = "".join(
                f"{':I' + str(level) if level else ''}@{'L' * n}.{'C' * n}({'V' * n})"
                for level, n in enumerate(names[:-1])) + (f":I{depth - up}" if depth - up else "")
            assert printed == expected
        assert len(printed) > 60_000


def test_a_resolver_may_use_the_package_on_other_cnames():
    def nested(parent_cell, ident):
        if ident is None or ident == "inner":
            return "il", f"i{parent_cell}", "iv"
        # Parse, resolve and print another cname in the middle of the pass.
        with parse(f"@x.{parent_cell}(v):inner", resolve=True) as other:
            inner = other.parent(0)
        norvane.register_cell("resolver_cell", "rl", "rc", "rv")
        return "nl", inner.replace("@", "").replace(".", "_").replace("(", "_").replace(")", "_").replace(":", "_"), "nv"

    set_resolver(nested)
    with parse(T, resolve=True) as c:
        assert c.cname() == "@il.itop(iv):I1@nl.il_iitop_iv__inner(nv):I2(3)"
    assert norvane.new_cell_name("resolver_cell") == "rc"


@pytest.mark.parametrize("use", [lambda c: c.cname(), lambda c: c.parent(1), lambda c: c[0].cell, lambda c: c.close(),
                                 lambda c: c.add("I9"), lambda c: c.set_ident(1, "J")])
def test_a_resolver_must_not_touch_the_cname_it_resolves(use):
    holder = {}

    def meddling(parent_cell, ident):
        use(holder["cname"])
        return NAMED[ident or parent_cell]

    set_resolver(meddling)
    with parse(T, resolve=True) as c:
        holder["cname"] = c
        with pytest.raises(RuntimeError, match="resolv"):
            c.cname()
        assert not c.closed and c.depth == 2
        set_resolver(None)
        assert c.cname() == T


def test_a_resolver_may_read_identifiers_and_indices_of_its_cname():
    holder = {}

    def reader(parent_cell, ident):
        c = holder["cname"]
        return "l", f"{c[-1].ident}_{c[-1].index}_{c.depth}", "v"

    set_resolver(reader)
    with parse(T, resolve=True) as c:
        holder["cname"] = c
        assert c.cname() == "@l.I2_3_2(v):I1@l.I2_3_2(v):I2(3)"


@pytest.mark.parametrize("replacement, expected", [
    (None, "@hl.htop(hv):I1@cells.mid(sym):I2(3)"),
    (lambda parent_cell, ident: ("rl", "rc", "rv"), "@hl.htop(hv):I1@rl.rc(rv):I2(3)"),
])
def test_a_resolver_may_replace_itself_during_a_pass(replacement, expected):
    def first(parent_cell, ident):
        set_resolver(replacement)
        return NAMED[ident or parent_cell]

    set_resolver(first)
    with parse(T, resolve=True) as c:
        assert c.cname() == expected
    assert norvane.get_resolver() is replacement


def test_set_resolver_refuses_what_cannot_be_called():
    with pytest.raises(TypeError):
        set_resolver("resolver")


def test_a_failure_that_no_call_waits_for_is_reported_as_a_warning():
    # As when a host outside this package starts a pass: the library calls
    # the callback directly.
    from norvane import _resolver

    def failing(parent_cell, ident):
        raise Boom("lost?")

    set_resolver(failing)
    buffers = [ctypes.create_string_buffer(1024) for _ in range(3)]
    with pytest.warns(norvane.ResolverWarning, match="lost"):
        assert _resolver._CALLBACK(b"top", None, *map(ctypes.addressof, buffers)) != 0
    set_resolver(lambda parent_cell, ident: ("l", "c", "v"))
    assert _resolver._CALLBACK(b"top", b"I1", *map(ctypes.addressof, buffers)) == 0
    assert [b.value for b in buffers] == [b"l", b"c", b"v"]
