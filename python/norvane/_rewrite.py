"""The cell registry, the one-step rewrites of cname texts and the chips
switch: process-wide settings of the library and the calls that use them."""

from __future__ import annotations

from typing import Any, Optional

from . import _library as L
from ._cname import _read_back
from ._errors import invalid

_lock = L.lock
_acquire = _lock.acquire
_release = _lock.release
_buffers = L.buffers
_printed = L.printed
_get_updated = L.get_updated
_get_updated_quick = L.get_updated_quick
_SHORT = L.SHORT
_cname_bytes = L.cname_bytes
_KEEP_LAST_BINDING = L.KEEP_LAST_BINDING


def register_cell(cell: L.Text, new_lib: L.Text, new_cell: L.Text, new_view: L.Text) -> None:
    """Register that the cell named ``cell``, in whatever library, is now
    ``new_lib.new_cell(new_view)``. Names are compared whole and byte for
    byte (a quoted cell ``\\a:b\\`` is registered with its backslashes). A
    later registration of the same name replaces the earlier one. In
    ``updated`` the view is replaced only when ``new_cell`` is itself
    registered, with that registration's view (``new_cell == cell``
    registers the view too); renames are never followed along a chain.
    Registrations last as long as the process.

    ``new_lib``, ``new_cell`` and ``new_view`` must read back as themselves
    in a cname, so that every rewrite stays a cname: one that does not
    (``xil.prims``, an empty name) raises ValueError; write it quoted
    (``\\xil.prims\\``, a different name) if that is the name meant."""
    cell_b = L.encode(cell, "cell")
    with _lock:
        names = (_standing("lib", new_lib, "new_lib"), _standing("cell", new_cell, "new_cell"),
                 _standing("view", new_view, "new_view"))
        L.register_cell(cell_b, *names)


def new_cell_name(cell: L.Text) -> Optional[str]:
    """The new cell name registered for ``cell``, or None when it is not
    registered."""
    data = L.encode(cell, "cell")
    with _lock:
        result = _printed(L.get_new_cell_name, (data,))
    if isinstance(result, bytes):
        return L.decode(result)
    if result == L.OUT_OF_MEMORY:
        raise MemoryError("the norvane library ran out of memory")
    return None


def updated(text: L.Text, keep_last_binding: bool = True) -> str:
    """``text`` with every registered cell replaced by its new library, cell
    and view (see ``register_cell``). The whole cname is printed, the last
    level's binding included and rewritten by the same rules, as
    ``cname rename`` writes it; ``keep_last_binding=False`` prints what the
    library's dsGetUpdatedCPath prints, the last level without its binding.
    Raises CnameError when the text is not a valid cname."""
    data = text.encode("utf-8", "surrogateescape") if type(text) is str else _cname_bytes(text)
    flags = _KEEP_LAST_BINDING if keep_last_binding else 0
    _acquire()  # the lock's own methods: cheaper than a with-block on this path
    try:
        if b"\0" in data:
            raise invalid(text, data)
        entry = _buffers.entry
        if entry is not None:
            # The common case inline: one call when the text fits the
            # thread's buffer.
            buffer: Any = entry[0]  # sliced, a c_char array gives bytes
            if len(data) <= _SHORT:
                length = _get_updated_quick(data, flags, buffer, entry[2], None)
            else:
                length = _get_updated(data, flags, buffer, entry[1], None)
            if 0 <= length < entry[1]:
                return buffer[:length].decode("utf-8", "surrogateescape")  # type: ignore[no-any-return]
        result = _printed(_get_updated, (data, flags), (None,))
        if isinstance(result, bytes):
            return L.decode(result)
        if result == L.OUT_OF_MEMORY:
            raise MemoryError("the norvane library ran out of memory")
        raise invalid(text, data)
    finally:
        _release()


def replace_cell_view(text: L.Text, old_cell: L.Text, old_view: L.Text, new_cell: L.Text,
                      new_view: L.Text, keep_last_binding: bool = True) -> str:
    """``text`` with the cell and view of the first level whose cell is
    ``old_cell`` and whose view is ``old_view`` replaced by ``new_cell`` and
    ``new_view`` (the library stays). The whole cname is printed, the last
    level's binding included (and replaced by the same rule);
    ``keep_last_binding=False`` prints what the library's dsReplaceCellView
    prints, which leaves the last level out of both. ``new_cell`` and
    ``new_view`` must read back as themselves in a cname (ValueError
    otherwise). Raises CnameError when the text is not a valid cname."""
    data = _cname_bytes(text)
    olds = (L.encode(old_cell, "old_cell"), L.encode(old_view, "old_view"))
    flags = _KEEP_LAST_BINDING if keep_last_binding else 0
    with _lock:
        news = (_standing("cell", new_cell, "new_cell"), _standing("view", new_view, "new_view"))
        if b"\0" in data:
            raise invalid(text, data)
        result = _printed(L.replace_cell_view, (data, *olds, *news, flags), (None,))
        if isinstance(result, bytes):
            return L.decode(result)
        if result == L.OUT_OF_MEMORY:
            raise MemoryError("the norvane library ran out of memory")
        raise invalid(text, data)


def hide_chips(flag: bool) -> None:
    """True: ``Cname.cname()``, ``parent`` and the rewrites print an
    instance level whose view is exactly "chips" without its binding (level
    0 keeps its binding; sub-design paths and ``str(c)`` are not affected).
    False turns it off, which is how the library starts. The switch is
    process-wide."""
    with _lock:
        L.ignore_chips(1 if flag else 0)


def _standing(field: str, name: L.Text, what: str) -> bytes:
    """A new name for a rewrite: ValueError unless the library reads it back
    as itself in the place of ``field``. The caller holds the lock."""
    data = L.encode(name, what)
    itself, read = _read_back(field, data) if data else (False, None)
    if itself:
        return data
    if read is not None:
        raise ValueError(f"{what} {name!r} reads back as {L.decode(read)!r}; a cname cannot "
                         "hold it")
    hint = ""
    quoted = b"\\" + data + b"\\"
    if data and _read_back(field, quoted)[0]:
        hint = f" (quoted, {L.decode(quoted)!r} is a different name)"
    raise ValueError(f"{what} {name!r} cannot stand as a name in a cname{hint}")
