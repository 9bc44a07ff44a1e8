"""Cname: one parsed or built cname, held in a state of the library."""

from __future__ import annotations

from ctypes import create_string_buffer
from typing import Any, Iterator, List, Optional, Union, overload

from . import _library as L
from . import _resolver as R
from ._errors import CnameError

_encode = L.encode
_decode = L.decode
_lock = L.lock
_busy = R.busy
_call_resolving = R.call
_get_cname = L.get_cname
_get_parent = L.get_parent
_get_sub_design = L.get_sub_design
_start_parse = L.start_parse
_depth_of = L.depth_of
_scratch = L.scratch
_INT_MIN = L.INT_MIN
_INT_MAX = L.INT_MAX

# What a resolution pass can add to one level of a printed text: each of the
# three names of a binding becomes an answer of at most 1023 bytes, and the
# binding's four punctuation bytes are counted once more for good measure.
_RESOLVED_LEVEL_ROOM = 4 + 3 * L.ANSWER_MAX


class Level:
    """One level of a Cname: level 0 is the top design, the others are the
    instances from the top down. Every attribute is read from the library
    when it is accessed, so ``library``, ``cell`` and ``view`` of a cname
    parsed with ``resolve=True`` ask the resolver when the level has none,
    exactly as the library's queries do."""

    __slots__ = ("_cname", "_number")

    def __init__(self, cname: "Cname", number: int) -> None:
        self._cname = cname
        self._number = number

    @property
    def number(self) -> int:
        """The level's number: 0 for the top design, up to ``depth``."""
        return self._number

    @property
    def ident(self) -> Optional[str]:
        """The instance identifier; None for level 0 of a parsed cname.
        Never asks the resolver."""
        return self._cname._query(L.ident_of, self._number, False)

    @property
    def index(self) -> Optional[int]:
        """The instance index, or None when the level has none."""
        with _lock:
            value = L.index_of(self._cname._live(False), self._number)
        return None if value == -1 else value

    @property
    def library(self) -> Optional[str]:
        """The library of the level's binding, or None when it has none (and
        no resolver gave one)."""
        return self._cname._query(L.lib_of, self._number, True)

    @property
    def cell(self) -> Optional[str]:
        """The cell of the level's binding, or None."""
        return self._cname._query(L.cell_of, self._number, True)

    @property
    def view(self) -> Optional[str]:
        """The view of the level's binding, or None."""
        return self._cname._query(L.view_of, self._number, True)

    def __repr__(self) -> str:
        return f"<norvane.Level {self._number} ident={self.ident!r} index={self.index!r}>"


class Cname:
    """A cname held by the library: made by ``parse`` or ``Cname.build``,
    released by ``close()``, by leaving a ``with`` block, or when the object
    goes away.

    ``len(c)`` is the number of levels, ``c.depth`` the number of the last
    one (``len(c) - 1``); ``c[i]`` and iteration give Level objects, negative
    numbers counting from the end. ``str(c)`` is the whole cname as the
    library prints it, ``c.parent(n)`` the cname n levels up, and
    ``c.subdesign(i)`` the path of the last level seen from level i's design.
    """

    __slots__ = ("_handle", "_depth", "_room", "_resolve", "__weakref__")

    def __init__(self) -> None:
        raise TypeError("a Cname comes from norvane.parse() or Cname.build()")

    @classmethod
    def _adopt(cls, handle: int, depth: int, room: int, resolve: bool) -> "Cname":
        self = object.__new__(cls)
        self._handle = handle
        self._depth = depth
        # Bytes that a printed text of this state can need without a
        # resolution pass, not counting its NUL.
        self._room = room
        self._resolve = resolve
        return self

    # ---- building ----

    @classmethod
    def build(cls, lib: L.Text, cell: L.Text, view: L.Text) -> "Cname":
        """A cname with one level, the top design ``@lib.cell(view)``; levels
        are added below it with ``add``. Names are stored as given: any
        bytes but NUL, compared byte for byte, nothing trimmed."""
        names = (_encode(lib, "lib"), _encode(cell, "cell"), _encode(view, "view"))
        with _lock:
            handle = L.create_state(*names)
        if not handle:
            raise MemoryError("the norvane library could not create a cname")
        return cls._adopt(handle, 0, 4 + sum(map(len, names)), False)

    def add(self, ident: L.Text, index: Optional[int] = None, lib: Optional[L.Text] = None,
            cell: Optional[L.Text] = None, view: Optional[L.Text] = None) -> "Cname":
        """Append an instance level below the last one: its identifier, its
        index (None for none; any other 32-bit value but -1 is stored) and,
        when all three of ``lib``, ``cell`` and ``view`` are given, its
        binding. Returns the cname itself, so that calls chain."""
        ident_bytes = _encode(ident, "ident")
        room = 1 + len(ident_bytes)
        if index is None:
            number = -1
        else:
            number = L.check_int(index, "index")
            if number == -1:
                raise ValueError("index -1 is how the library says 'no index'; pass None")
            room += L.INDEX_ROOM
        given = [name is not None for name in (lib, cell, view)]
        if any(given) and not all(given):
            raise ValueError("a binding needs all of lib, cell and view, or none of them")
        if all(given):
            binding = (_encode(lib, "lib"), _encode(cell, "cell"), _encode(view, "view"))
            room += 4 + sum(map(len, binding))
        else:
            binding = (None, None, None)
        with _lock:
            handle = self._live(True)
            L.add_node(handle, *binding, ident_bytes, number)
            depth = _depth_of(handle)
            if depth == self._depth:
                raise MemoryError("the norvane library could not add a level")
            self._depth = depth
            self._room += room
        return self

    def set_ident(self, level: int, ident: L.Text) -> None:
        """Replace the identifier of a level (negative numbers count from the
        end). The library stores any name but NUL; one that a cname cannot
        hold unquoted (empty, all digits, or holding ``( ) . : @``) is printed
        as it stands and does not parse back."""
        data = _encode(ident, "ident")
        with _lock:
            handle = self._live(True)
            number = self._level_number(level)
            L.update_ident(handle, number, data)
            self._room += len(data)

    # ---- reading ----

    @property
    def depth(self) -> int:
        """The number of the last level (as dsCnameDepth): 0 for a cname of
        the top design alone."""
        if self._handle is None:
            self._live(False)  # raises
        return self._depth

    @property
    def resolve(self) -> bool:
        """Whether the library asks the resolver for this cname's bindings."""
        return self._resolve

    @property
    def closed(self) -> bool:
        return self._handle is None

    def __len__(self) -> int:
        return self.depth + 1

    @overload
    def __getitem__(self, key: int) -> Level: ...

    @overload
    def __getitem__(self, key: slice) -> List[Level]: ...

    def __getitem__(self, key: Union[int, slice]) -> Union[Level, List[Level]]:
        if isinstance(key, slice):
            return [Level(self, number) for number in range(*key.indices(len(self)))]
        with _lock:
            self._live(False)
            return Level(self, self._level_number(key))

    def __iter__(self) -> Iterator[Level]:
        for number in range(len(self)):
            yield Level(self, number)

    # ---- printing ----

    def _printed(self, printer: Any, *arguments: int) -> Optional[str]:
        """What ``printer`` writes of the state, or None when it writes
        nothing. The buffer has room for the printed text by the library's
        bound (and for any names a resolution pass may bring)."""
        with _lock:
            handle = self._handle
            if handle is None or (_busy and handle in _busy):
                self._live(True)
            if self._resolve:
                buffer = create_string_buffer(self._buffer_size())
                failed = _call_resolving(handle, printer, *arguments, buffer)
            else:
                buffer = _scratch(self._room + 1)
                failed = printer(handle, *arguments, buffer)
            if failed:
                return None
            return buffer.value.decode("utf-8", "surrogateescape")

    def __str__(self) -> str:
        text = self._printed(_get_cname)
        if text is not None:
            return text
        raise ValueError("the cname has nothing to print: level 0 needs a library, "
                         "a cell and a view")

    def parent(self, levels_up: int = 1) -> str:
        """The cname of the level ``levels_up`` levels above the last one,
        printed as the library prints it (the printed last level without its
        binding). ``parent(0)`` is ``str(c)``; ``parent(c.depth)`` is the
        binding of level 0. Raises ValueError when the library prints
        nothing."""
        if type(levels_up) is int and _INT_MIN <= levels_up <= _INT_MAX:
            number = levels_up
        else:
            number = L.check_int(levels_up, "levels_up")
        text = self._printed(_get_parent, number)
        if text is not None:
            return text
        depth = self._depth
        raise ValueError(f"no parent({levels_up}) of a cname of depth {depth}: levels_up "
                         f"must be 0 to {depth}, and level 0 needs a library, a cell "
                         "and a view")

    def subdesign(self, from_level: int) -> str:
        """The path of the last level as seen from the design of level
        ``from_level``: that level's binding, then the identifiers (indices,
        and the bindings the cname gave) of the levels below it. Raises
        ValueError when the library prints nothing."""
        number = L.check_int(from_level, "from_level")
        text = self._printed(_get_sub_design, number)
        if text is not None:
            return text
        depth = self._depth
        raise ValueError(f"no subdesign({from_level}) of a cname of depth {depth}: "
                         f"from_level must be 0 to {depth - 1}, and that level needs a "
                         "library, a cell and a view")

    def __repr__(self) -> str:
        if self._handle is None:
            return "<norvane.Cname closed>"
        try:
            return f"<norvane.Cname {str(self)!r}>"
        except (ValueError, RuntimeError):
            return f"<norvane.Cname of depth {self._depth}>"

    # ---- release ----

    def close(self) -> None:
        """Release the library's state. Later calls on the cname, and on its
        Level objects, raise ValueError; closing again does nothing."""
        with _lock:
            handle = self._handle
            if handle is None:
                return
            if handle in _busy:
                raise RuntimeError("a resolver cannot close the cname being resolved")
            self._handle = None
            L.stop_parse(handle)

    def __enter__(self) -> "Cname":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            handle = self._handle
        except AttributeError:  # never adopted a state
            return
        if handle is not None:
            try:
                self.close()
            except Exception:  # noqa: BLE001 - interpreter shutdown
                pass

    # ---- helpers; the caller holds the lock ----

    def _live(self, touches: bool) -> int:
        """The state's handle. ``touches``: the call may change the state
        (any field query or printer may run a resolution pass), which a
        resolver must not do to the state it is resolving."""
        handle = self._handle
        if handle is None:
            raise ValueError("the cname is closed")
        if touches and _busy and handle in _busy:
            raise RuntimeError("a resolver cannot use the cname it is resolving")
        return handle

    def _level_number(self, level: int) -> int:
        number = L.check_int(level, "level")
        if number < 0:
            number += self._depth + 1
        if not 0 <= number <= self._depth:
            raise IndexError(f"level {level} is out of range for a cname of depth {self._depth}")
        return number

    def _buffer_size(self) -> int:
        size = self._room + 1
        if self._resolve:
            size += (self._depth + 1) * _RESOLVED_LEVEL_ROOM
        return size

    def _query(self, function, number: int, may_resolve: bool) -> Optional[str]:
        with _lock:
            handle = self._live(may_resolve)
            if may_resolve and self._resolve:
                value = _call_resolving(handle, function, number)
            else:
                value = function(handle, number)
        return None if value is None else _decode(value)


def parse(text: L.Text, resolve: bool = False) -> Cname:
    """Parse cname text (str, or the library's bytes) into a Cname.

    A cname is ``@library.cell(view)`` followed by one ``:ident``,
    optional ``(index)`` and optional binding per instance level. A name is
    any run of bytes but NUL and ``( ) . : @`` that is not all digits, or a
    backslash-quoted text that may hold that punctuation; names are compared
    byte for byte (case counts, nothing is trimmed) and have no length
    limit. Which texts are cnames is the library's decision alone.

    ``resolve``: let the resolver installed with ``set_resolver`` supply the
    bindings of this cname's levels when they are read or printed.

    Raises CnameError (a ValueError) when the text is not a valid cname.
    """
    if type(text) is str:
        data = text.encode("utf-8", "surrogateescape")
        if b"\0" in data:
            _encode(text, "a cname")  # raises the error that says so
    else:
        data = _encode(text, "a cname")
    with _lock:
        handle = _start_parse(data, 1 if resolve else 0)
        if not handle:
            raise CnameError(text)
        depth = _depth_of(handle)
    cname = _new_cname(Cname)
    cname._handle = handle
    cname._depth = depth
    # A printed text of a parsed state is no longer than the documented
    # bound: its names plus 4 bytes per binding, 1 per identifier and 13 per
    # index. Every name and every punctuation byte that the bound counts
    # stands in the text (a number's digits are never fewer than its printed
    # value's), so the text's length and 13 more per level covers it.
    cname._room = len(data) + _INDEX_ROOM * (depth + 1)
    cname._resolve = bool(resolve)
    return cname


_new_cname = object.__new__
_INDEX_ROOM = L.INDEX_ROOM
