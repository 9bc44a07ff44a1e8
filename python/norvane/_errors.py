"""The package's exception, and where in a text the library stops reading
it as a cname."""

from __future__ import annotations

import ctypes
from typing import Optional, Tuple, Union

from . import _library as L


class CnameError(ValueError):
    """A text that the library does not accept as a cname.

    ``text`` is the text as it was given, ``reason`` the library's words for
    what is wrong (``"number 2147483648 is too large"``), ``column`` the
    1-based place where the text stops being a cname, counted in the units
    of ``text`` (characters of a str, bytes of bytes; one past the end when
    the text ends too early), and ``byte_column`` the same place counted in
    the library's bytes, as the ``cname`` tool reports it."""

    text: Union[str, bytes]
    reason: str
    column: int
    byte_column: int

    def __init__(self, text: Union[str, bytes], reason: str, column: int,
                 byte_column: Optional[int] = None) -> None:
        self.text = text
        self.reason = reason
        self.column = column
        self.byte_column = column if byte_column is None else byte_column
        super().__init__(f"not a valid cname at column {column}: {reason}: {text!r}")

    def __reduce__(self) -> Tuple[type, Tuple[Union[str, bytes], str, int, int]]:
        # Rebuilt from its fields, so that it crosses process boundaries
        # (pickle, multiprocessing, Dask) whole.
        return (type(self), (self.text, self.reason, self.column, self.byte_column))


def _checked(data: bytes) -> Tuple[int, int, str]:
    """nvCheckCname of a text without NUL: (result, byte column, reason).
    The caller holds the lock."""
    column = ctypes.c_int(0)
    reason = ctypes.create_string_buffer(L.REASON_SIZE)
    result = L.check_cname(data, ctypes.byref(column), reason, L.REASON_SIZE)
    return int(result), column.value, reason.value.decode("utf-8", "replace")


def invalid(text: Union[str, bytes], data: bytes) -> BaseException:
    """The exception for a text that a parse or rewrite refused: a
    CnameError that says where and why, or MemoryError when the text is a
    cname and the refusal came from memory running out. ``data`` is the
    library's bytes of ``text``. The caller holds the lock."""
    nul = data.find(b"\0")
    checked = data if nul < 0 else data[:nul]
    result, byte_column, reason = _checked(checked)
    if result == 0 and nul < 0:
        return MemoryError("the norvane library ran out of memory")
    if result == -2:
        return MemoryError("the norvane library ran out of memory while checking a cname")
    if nul >= 0 and (result == 0 or byte_column > len(checked)):
        # The text up to the NUL is a cname, or a cname cut short: the NUL
        # is where the text stops being one.
        byte_column, reason = nul + 1, "a cname cannot hold a NUL byte"
    return CnameError(text, reason, _column_in(text, data, byte_column), byte_column)


def _column_in(text: Union[str, bytes], data: bytes, byte_column: int) -> int:
    """A 1-based byte column of ``data`` as a column of ``text``."""
    if isinstance(text, bytes):
        return byte_column
    return len(data[:byte_column - 1].decode("utf-8", "surrogateescape")) + 1
