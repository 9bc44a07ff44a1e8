"""CnameError says where a text stops being a cname and why, for parse and
for the rewrites alike, and survives a pickle."""

from __future__ import annotations

import pickle

import pytest

import norvane
from norvane import CnameError, parse

# (text, column, reason); the column is 1-based and one past the end when
# the text ends too early.
COLUMNS = [
    ("@a.b(c):x(2147483648)", 11, "number 2147483648 is too large"),
    ("@a.b(2147483648)", 6, "number 2147483648 is too large"),
    ("", 1, "expected '@' at the start"),
    ("work.top(sch)", 1, "expected '@' at the start"),
    ("@a.b(c)x", 8, "expected ':' or the end of the cname"),
    ("@w.t(s):I1:", 12, "expected an identifier after ':'"),
    ("@a.b(c):12", 9, "an identifier cannot be a number"),
    ("@a.b(c):x y(3)z", 15, "expected ':' or the end of the cname"),
    ("@a.b(c", 7, "expected ')' after the view"),
    ("@a.b(c):x(-1)", 11, "expected an index number after '('"),
    ("@a.b(c)@d.e(f)", 8, "expected ':' or the end of the cname"),
    # Column of the NUL when what stands before it is a cname or its start.
    ("@a.b(c):x\0y", 10, "a cname cannot hold a NUL byte"),
    ("@a.b\0(c)", 5, "a cname cannot hold a NUL byte"),
    ("\0", 1, "a cname cannot hold a NUL byte"),
    # ... and the first fault when it comes earlier.
    ("@a.b(c)x\0", 8, "expected ':' or the end of the cname"),
]


@pytest.mark.parametrize("text, column, reason", COLUMNS)
@pytest.mark.parametrize("call", [parse, norvane.updated,
                                  lambda text: norvane.replace_cell_view(text, "a", "b", "c", "d")])
def test_the_error_says_where_and_why(text, column, reason, call):
    with pytest.raises(CnameError) as caught:
        call(text)
    error = caught.value
    assert isinstance(error, ValueError)
    assert (error.text, error.column, error.byte_column) == (text, column, column)
    assert error.reason == reason
    assert str(error) == f"not a valid cname at column {column}: {error.reason}: {text!r}"
    as_bytes = text.encode()
    with pytest.raises(CnameError) as from_bytes:
        call(as_bytes)
    assert (from_bytes.value.text, from_bytes.value.column, from_bytes.value.reason) == \
        (as_bytes, column, error.reason)


def test_the_reason_is_the_tool_s():
    with pytest.raises(CnameError) as caught:
        parse("@a.b(c):x(2147483648)")
    assert str(caught.value) == ("not a valid cname at column 11: number 2147483648 is too "
                                 "large: '@a.b(c):x(2147483648)'")


@pytest.mark.parametrize("text, column, byte_column", [
    ("@é.b(c)x", 8, 9),
    ("@\u00e9\u4e16.b(c):x(9999999999)", 12, 15),
    (b"@\xff\xfe.b(c)x".decode("utf-8", "surrogateescape"), 9, 9),
])
def test_a_str_column_counts_characters_and_byte_column_bytes(text, column, byte_column):
    with pytest.raises(CnameError) as caught:
        parse(text)
    assert (caught.value.column, caught.value.byte_column) == (column, byte_column)
    assert text.encode("utf-8", "surrogateescape")[byte_column - 1:] \
        == text[column - 1:].encode("utf-8", "surrogateescape")


def test_an_error_crosses_a_pickle_whole():
    with pytest.raises(CnameError) as caught:
        parse(b"@a.b(c):x(2147483648)")
    again = pickle.loads(pickle.dumps(caught.value))
    assert type(again) is CnameError
    assert (again.text, again.reason, again.column, again.byte_column, str(again)) == \
        (caught.value.text, caught.value.reason, caught.value.column, caught.value.byte_column,
         str(caught.value))
