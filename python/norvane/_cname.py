"""Cname: one parsed or built cname, held in a state of the library."""

from __future__ import annotations

from typing import Any, Callable, Dict, Iterator, List, NamedTuple, Optional, Tuple, Union, overload

from . import _library as L
from . import _resolver as R
from ._errors import invalid

_lock = L.lock
_acquire = _lock.acquire
_release = _lock.release
_busy = R.busy
_resolving = R.call
_printed = L.printed
_cname_bytes = L.cname_bytes
_start_parse = L.start_parse
_stop_parse = L.stop_parse
_stop_quick = L.stop_parse_quick  # releasing never reaches a resolver and is short
_start_parse_quick = L.start_parse_quick
_Pointer = L.Pointer
_get_full_cname_quick = L.get_full_cname_quick
_SHORT = L.SHORT
_depth_of = L.depth_of
_get_full_cname = L.get_full_cname
_buffers = L.buffers
_NO_TEXT = L.NO_TEXT

# The four names of a level in the order a cname text writes them, with the
# words that messages use for them.
_FIELDS = ("ident", "lib", "cell", "view")
_WORDS = {"ident": "identifier", "lib": "library", "cell": "cell", "view": "view"}


class LevelRecord(NamedTuple):
    """The fields of one level, read at one moment: a plain record, equal to
    the tuple ``(number, ident, index, library, cell, view)``."""

    number: int
    ident: Optional[str]
    index: Optional[int]  # type: ignore[assignment]  # hides tuple.index, as Level.index
    library: Optional[str]
    cell: Optional[str]
    view: Optional[str]


class Level:
    """One level of a Cname: level 0 is the top design, the others are the
    instances from the top down. A Level is a view of its cname: every
    attribute is read from the library when it is accessed, so ``library``,
    ``cell`` and ``view`` of a cname parsed with ``resolve=True`` ask the
    resolver when the level has none, exactly as the library's queries do.
    ``as_tuple()`` reads all of them at once into a plain record."""

    __slots__ = ("_cname", "_number")

    def __init__(self, cname: Cname, number: int) -> None:
        self._cname = cname
        self._number = number

    @property
    def number(self) -> int:
        """The level's number: 0 for the top design, up to ``depth``."""
        return self._number

    @property
    def ident(self) -> Optional[str]:
        """The instance identifier; None for level 0. Never asks the
        resolver. A name that ``Cname.build``, ``add`` or ``set_ident``
        quoted is held with its backslashes."""
        return self._cname._query(L.ident_of, self._number, False)

    @property
    def index(self) -> Optional[int]:
        """The instance index, or None when the level has none."""
        with _lock:
            value = L.index_of(self._cname._live(False), self._number)
        return None if value == -1 else int(value)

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

    def as_tuple(self) -> LevelRecord:
        """The level's fields as a LevelRecord, a named tuple
        ``(number, ident, index, library, cell, view)`` that no longer
        depends on the cname."""
        return LevelRecord(self._number, self.ident, self.index, self.library, self.cell, self.view)

    def __repr__(self) -> str:
        # Reads only what never asks the resolver, and never raises.
        try:
            return f"<norvane.Level {self._number} ident={self.ident!r} index={self.index!r}>"
        except ValueError:
            return f"<norvane.Level {self._number} of a closed cname>"


class Cname:
    """A cname held by the library: made by ``parse`` or ``Cname.build``,
    released by ``close()``, by leaving a ``with`` block, or when the object
    goes away.

    ``len(c)`` is the number of levels, ``c.depth`` the number of the last
    one (``len(c) - 1``); ``c[i]`` and iteration give Level objects, negative
    numbers counting from the end.

    ``str(c)`` is the whole cname without loss: every level with the binding
    its text or its builder gave, the last level's included, never the
    resolver's answers and whatever ``hide_chips`` says; it parses back to
    the same cname. ``bytes(c)`` is the same text in the library's bytes.
    ``c.cname()`` is what the library prints for the whole cname (the last
    level without its binding; resolved and chips-hidden where those are
    on), ``c.parent(n)`` the cname n levels up, and ``c.subdesign(i)`` the
    path of the last level seen from level i's design.

    A Cname is a mutable value: ``add`` and ``set_ident`` change it, so it
    is not hashable (as a list is not). Two cnames are equal when their
    texts (``bytes(c)``) and their ``resolve`` flags are. ``copy.copy``,
    ``copy.deepcopy`` and ``pickle`` make a new cname by parsing that text
    again with the same flag: answers a resolver gave are not carried over
    and are asked for again.
    """

    __slots__ = ("_handle", "_pointer", "_resolve", "__weakref__")

    # The state: its address, and the same as the quick calls take it.
    _handle: Optional[int]
    _pointer: Optional[L.Pointer]
    _resolve: bool

    def __init__(self) -> None:
        raise TypeError("a Cname comes from norvane.parse() or Cname.build()")

    @classmethod
    def _adopt(cls, handle: int, resolve: bool) -> Cname:
        self = object.__new__(cls)
        self._handle = handle
        self._pointer = _Pointer(handle)
        self._resolve = resolve
        return self

    # ---- building ----

    @classmethod
    def build(cls, lib: L.Text, cell: L.Text, view: L.Text) -> Cname:
        """A cname with one level, the top design ``@lib.cell(view)``; levels
        are added below it with ``add``.

        Each name is held as it stands when the library reads it back as
        itself in its place, else between backslashes when that reads back
        (``xil.prims`` is held as ``\\xil.prims\\``, a name that the library
        compares with its backslashes). A name that reads back neither way
        (an empty name, ``007``, which reads back as ``7``, a name holding a
        backslash together with punctuation) raises ValueError naming it."""
        names = {"lib": lib, "cell": cell, "view": view}
        with _lock:
            forms = {field: _form(field, name, "") for field, name in names.items()}
            handle = L.create_state(forms["lib"], forms["cell"], forms["view"])
            if not handle:
                raise MemoryError("the norvane library could not create a cname")
            try:
                _check_whole(handle, "")
            except BaseException:
                _stop_parse(handle)
                raise
        return cls._adopt(handle, False)

    def add(self, ident: L.Text, index: Optional[int] = None, lib: Optional[L.Text] = None,
            cell: Optional[L.Text] = None, view: Optional[L.Text] = None) -> Cname:
        """Append an instance level below the last one: its identifier, its
        index (None for none, else 0 to 2147483647) and, when all three of
        ``lib``, ``cell`` and ``view`` are given, its binding. Returns the
        cname itself, so that calls chain.

        Names are held as ``build`` says: as they stand, or quoted when only
        that reads back (an identifier ``12`` or ``a:b`` is held as
        ``\\12\\``, ``\\a:b\\``). The cname is printed with the new level and
        read back by the library before anything changes; a name or index
        that cannot be written raises ValueError naming it, and leaves the
        cname as it was."""
        given = [name is not None for name in (lib, cell, view)]
        if any(given) and not all(given):
            raise ValueError("a binding needs all of lib, cell and view, or none of them")
        if index is None:
            number = -1
        else:
            number = L.check_int(index, "index")
            if number == -1:
                raise ValueError("index -1 is how the library says 'no index'; pass None")
        with _lock:
            handle = self._live(True)
            depth = _depth_of(handle)
            place = f"level {depth + 1}: "
            ident_form = _form("ident", ident, place)
            number = _index_form(number, place)
            if all(given):
                binding: Tuple[Optional[bytes], ...] = tuple(
                    _form(field, name, place)  # type: ignore[arg-type]
                    for field, name in (("lib", lib), ("cell", cell), ("view", view)))
            else:
                binding = (None, None, None)
            # The new level on a copy first: the state itself has no way to
            # take a level back.
            candidate = _copy_state(handle)
            try:
                L.add_node(candidate, *binding, ident_form, number)
                if _depth_of(candidate) != depth + 1:
                    raise MemoryError("the norvane library could not add a level")
                _check_whole(candidate, place)
            finally:
                _stop_parse(candidate)
            L.add_node(handle, *binding, ident_form, number)
            if _depth_of(handle) == depth:
                raise MemoryError("the norvane library could not add a level")
        return self

    def set_ident(self, level: int, ident: L.Text) -> None:
        """Replace the identifier of a level (1 to ``depth``; negative
        numbers count from the end). The name is held as ``add`` holds it,
        quoted where only that reads back; one that cannot be written raises
        ValueError and leaves the cname as it was. Level 0, the top design,
        has no identifier to replace."""
        with _lock:
            handle = self._live(True)
            number = self._level_number(level)
            if number == 0:
                raise ValueError("level 0, the top design, has no identifier")
            place = f"level {number}: "
            form = _form("ident", ident, place)
            candidate = _copy_state(handle)
            try:
                L.update_ident(candidate, number, form)
                _check_whole(candidate, place)
            finally:
                _stop_parse(candidate)
            L.update_ident(handle, number, form)
            if L.ident_of(handle, number) != form:
                raise MemoryError("the norvane library could not replace the identifier")

    # ---- reading ----

    @property
    def depth(self) -> int:
        """The number of the last level (as dsCnameDepth): 0 for a cname of
        the top design alone."""
        with _lock:
            return int(_depth_of(self._live(False)))

    @property
    def resolve(self) -> bool:
        """Whether the library asks the resolver for this cname's bindings."""
        return self._resolve

    @property
    def closed(self) -> bool:
        """Whether ``close()`` has released the cname."""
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

    def __bytes__(self) -> bytes:
        with _lock:
            handle = self._handle
            if handle is None:
                self._live(False)  # raises
            entry = _buffers.entry
            if entry is not None:
                # The common case inline: a text that fits the thread's
                # buffer takes one call.
                buffer: Any = entry[0]  # sliced, a c_char array gives bytes
                length = _get_full_cname_quick(self._pointer, buffer, entry[2])
                if 0 <= length < entry[1]:
                    return buffer[:length]  # type: ignore[no-any-return]
            data = _printed(_get_full_cname, (handle,))
        if isinstance(data, bytes):
            return data
        raise _no_text(data, "the cname has nothing to print")

    def __str__(self) -> str:
        # The lock's own methods: cheaper than a with-block on this path.
        _acquire()
        try:
            handle = self._handle
            entry = _buffers.entry
            if handle is not None and entry is not None:
                buffer: Any = entry[0]  # sliced, a c_char array gives bytes
                length = _get_full_cname_quick(self._pointer, buffer, entry[2])
                if 0 <= length < entry[1]:
                    return buffer[:length].decode("utf-8", "surrogateescape")  # type: ignore[no-any-return]
        finally:
            _release()
        return self.__bytes__().decode("utf-8", "surrogateescape")

    def _text(self, printer: L.Function, *arguments: int) -> Union[str, int]:
        """What ``printer`` writes of the state, resolving through the
        resolver when the cname does; its negative result when it writes
        nothing."""
        with _lock:
            handle = self._live(True)
            data = _printed(printer, (handle, *arguments), (),
                            _resolving if self._resolve else None)
        return data.decode("utf-8", "surrogateescape") if isinstance(data, bytes) else data

    def cname(self) -> str:
        """The whole cname as the library prints it (nvGetCname, which
        dsGetCname prints too): the last level without its binding, the
        resolver's answers for a cname parsed with ``resolve=True``, and
        instance bindings of view "chips" left out under ``hide_chips``.
        ``str(c)`` is the lossless text."""
        text = self._text(L.get_cname)
        if isinstance(text, str):
            return text
        raise _no_text(text, "the cname has nothing to print: level 0 needs a library, "
                             "a cell and a view")

    def parent(self, levels_up: int = 1) -> str:
        """The cname of the level ``levels_up`` levels above the last one,
        printed as the library prints it (the printed last level without its
        binding). ``parent(0)`` is ``c.cname()``; ``parent(c.depth)`` is the
        binding of level 0. Raises ValueError when the library prints
        nothing."""
        number = L.check_int(levels_up, "levels_up")
        text = self._text(L.get_parent, number)
        if isinstance(text, str):
            return text
        depth = self.depth
        raise _no_text(text, f"no parent({levels_up}) of a cname of depth {depth}: levels_up "
                             f"must be 0 to {depth}, and level 0 needs a library, a cell "
                             "and a view")

    def subdesign(self, from_level: int) -> str:
        """The path of the last level as seen from the design of level
        ``from_level``: that level's binding, then the identifiers (indices,
        and the bindings the cname gave) of the levels below it. Raises
        ValueError when the library prints nothing."""
        number = L.check_int(from_level, "from_level")
        text = self._text(L.get_sub_design, number)
        if isinstance(text, str):
            return text
        depth = self.depth
        raise _no_text(text, f"no subdesign({from_level}) of a cname of depth {depth}: "
                             f"from_level must be 0 to {depth - 1}, and that level needs a "
                             "library, a cell and a view")

    def __repr__(self) -> str:
        # The lossless text never asks the resolver and changes nothing; a
        # repr must not raise, also for a closed cname.
        if self._handle is None:
            return "<norvane.Cname closed>"
        try:
            text = str(self)
        except Exception:  # noqa: BLE001 - memory ran out: say less
            return "<norvane.Cname>"
        return f"<norvane.Cname {text!r}{' resolve=True' if self._resolve else ''}>"

    # ---- value semantics ----

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Cname):
            return NotImplemented
        if self is other:
            return True
        if self._handle is None or other._handle is None:
            return False  # a closed cname equals only itself
        return self._resolve == other._resolve and bytes(self) == bytes(other)

    __hash__ = None  # type: ignore[assignment]  # mutable, as a list is

    def __reduce__(self) -> Tuple[Callable[..., Cname], Tuple[bytes, bool]]:
        return (parse, (bytes(self), self._resolve))

    def __copy__(self) -> Cname:
        return parse(bytes(self), self._resolve)

    def __deepcopy__(self, memo: Dict[int, Any]) -> Cname:
        return parse(bytes(self), self._resolve)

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
            pointer, self._handle, self._pointer = self._pointer, None, None
            _stop_quick(pointer)

    def __enter__(self) -> Cname:
        return self

    def __exit__(self, *exc_info: object) -> None:
        _acquire()
        try:
            handle = self._handle
            if handle is not None and not (_busy and handle in _busy):
                pointer, self._handle, self._pointer = self._pointer, None, None
                _stop_quick(pointer)
                return
        finally:
            _release()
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
        depth = _depth_of(self._handle)
        if number < 0:
            number += depth + 1
        if not 0 <= number <= depth:
            raise IndexError(f"level {level} is out of range for a cname of depth {depth}")
        return number

    def _query(self, function: L.Function, number: int, may_resolve: bool) -> Optional[str]:
        with _lock:
            handle = self._live(may_resolve)
            if may_resolve and self._resolve:
                value = _resolving(function, handle, number)
            else:
                value = function(handle, number)
        return None if value is None else L.decode(value)


def _no_text(result: int, message: str) -> Exception:
    if result == L.OUT_OF_MEMORY:
        return MemoryError("the norvane library ran out of memory while printing")
    return ValueError(message)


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

    Raises CnameError (a ValueError) when the text is not a valid cname,
    with the reason and the column where it stops being one.
    """
    data = text.encode("utf-8", "surrogateescape") if type(text) is str else _cname_bytes(text)
    _acquire()
    try:
        if b"\0" in data:
            handle = None
        elif len(data) <= _SHORT:
            pointer = _start_parse_quick(data, 1 if resolve else 0)
            handle = pointer.value
        else:
            handle = _start_parse(data, 1 if resolve else 0)
            pointer = _Pointer(handle)
        if not handle:
            raise invalid(text, data)
    finally:
        _release()
    cname = _new_cname(Cname)
    cname._handle = handle
    cname._pointer = pointer
    cname._resolve = resolve if type(resolve) is bool else bool(resolve)
    return cname


_new_cname = object.__new__


# ---- quoting names, asking the library; the caller holds the lock ----

def _probe_text(field: str, name: bytes) -> bytes:
    """A small cname that holds ``name`` in the place of ``field``, with
    plain names everywhere else."""
    if field == "ident":
        return b"@a.b(c):" + name
    if field == "lib":
        return b"@" + name + b".b(c)"
    if field == "cell":
        return b"@a." + name + b"(c)"
    return b"@a.b(" + name + b")"


def _read_back(field: str, name: bytes) -> Tuple[bool, Optional[bytes]]:
    """How the library reads ``name`` in the place of ``field``: (True,
    name) when as itself, (False, other) when as another single name, and
    (False, None) when not as one name."""
    state = _start_parse(_probe_text(field, name), 0)
    if not state:
        return False, None
    try:
        if field == "ident":
            if (_depth_of(state) != 1 or L.index_of(state, 1) != -1
                    or L.lib_of(state, 1) is not None):
                return False, None
            read = L.ident_of(state, 1)
        else:
            fields = {"lib": L.lib_of(state, 0), "cell": L.cell_of(state, 0),
                      "view": L.view_of(state, 0)}
            others = {"lib": b"a", "cell": b"b", "view": b"c"}
            if _depth_of(state) != 0 or any(fields[other] != others[other]
                                           for other in fields if other != field):
                return False, None
            read = fields[field]
    finally:
        _stop_parse(state)
    return read == name, read


def _form(field: str, name: L.Text, place: str) -> bytes:
    """The form in which ``name`` is held and written in the place of
    ``field``: as it stands when the library reads it back as itself, else
    between backslashes when that reads back; ValueError naming the field
    when neither does."""
    data = L.encode(name, f"the {_WORDS[field]}")
    what = f"{place}the {_WORDS[field]} {name!r}"
    if not data:
        raise ValueError(f"{what} cannot be written in a cname: a name is never empty")
    itself, read = _read_back(field, data)
    if itself:
        return data
    if read is not None:
        raise ValueError(f"{what} reads back as {L.decode(read)!r} and cannot be written in a "
                         "cname")
    quoted = b"\\" + data + b"\\"
    if _read_back(field, quoted)[0]:
        return quoted
    raise ValueError(f"{what} cannot be written in a cname, as it stands or between backslashes")


def _copy_state(handle: int) -> int:
    """A new state parsed from the lossless text of ``handle``, which never
    resolves."""
    data = _printed(_get_full_cname, (handle,))
    if not isinstance(data, bytes):
        raise _no_text(data, "the cname has nothing to print")
    copy = _start_parse(data, 0)
    if not copy:
        raise MemoryError("the norvane library could not copy a cname")
    return int(copy)


def _fields(state: int, level: int) -> Tuple[Any, ...]:
    return (L.ident_of(state, level) if level else None, L.index_of(state, level),
            L.lib_of(state, level), L.cell_of(state, level), L.view_of(state, level))


def _index_form(index: int, place: str) -> int:
    """``index`` when the library reads back the text it prints for it;
    ValueError otherwise (the grammar has no negative index)."""
    if index == -1:
        return index
    state = L.create_state(b"a", b"b", b"c")
    if not state:
        raise MemoryError("the norvane library could not create a cname")
    try:
        L.add_node(state, None, None, None, b"i", index)
        data = _printed(_get_full_cname, (state,))
    finally:
        _stop_parse(state)
    parsed = _start_parse(data, 0) if isinstance(data, bytes) else None
    if parsed:
        try:
            if _depth_of(parsed) == 1 and L.index_of(parsed, 1) == index:
                return index
        finally:
            _stop_parse(parsed)
    raise ValueError(f"{place}the index {index} cannot be written in a cname")


def _check_whole(state: int, place: str) -> None:
    """That the lossless text of a built state (which never resolves) reads
    back as the same levels; ValueError naming what cannot be written when
    it does not."""
    data = _printed(_get_full_cname, (state,))
    if not isinstance(data, bytes):
        raise _no_text(data, f"{place}the cname has nothing to print")
    parsed = _start_parse(data, 0)
    try:
        depth = _depth_of(state)
        if parsed and _depth_of(parsed) == depth and all(
                _fields(parsed, level) == _fields(state, level) for level in range(depth + 1)):
            return
    finally:
        if parsed:
            _stop_parse(parsed)
    # Every name reads back alone, so one of them must open a quote that a
    # backslash further on closes: a name that begins with a backslash and
    # holds no other one.
    for level in range(depth + 1):
        for field, name in zip(_FIELDS, _fields(state, level)[:1] + _fields(state, level)[2:]):
            if isinstance(name, bytes) and name.startswith(b"\\") and b"\\" not in name[1:]:
                raise ValueError(
                    f"{place}the {_WORDS[field]} {L.decode(name)!r} of level {level} begins a "
                    f"quote that a later backslash closes, so {L.decode(data)!r} does not read "
                    "back")
    raise ValueError(f"{place}the text {L.decode(data)!r} does not read back as these levels")
