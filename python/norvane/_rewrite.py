"""The cell registry, the one-step rewrites of cname texts and the chips
switch: process-wide settings of the library and the calls that use them."""

from __future__ import annotations

from ctypes import create_string_buffer

from . import _library as L
from ._errors import CnameError

# The longest new library, cell and view registered through this package, in
# bytes: a rewrite can put them into every level of its text.
_longest = {"lib": 0, "cell": 0, "view": 0}


def register_cell(cell: L.Text, new_lib: L.Text, new_cell: L.Text, new_view: L.Text) -> None:
    """Register that the cell named ``cell``, in whatever library, is now
    ``new_lib.new_cell(new_view)``. Names are compared whole and byte for
    byte. A later registration of the same name replaces the earlier one.
    In ``updated`` the view is replaced only when ``new_cell`` is itself
    registered, with that registration's view (``new_cell == cell``
    registers the view too); renames are never followed along a chain.
    Registrations last as long as the process.

    Register cells through this function only: the rewrites size their
    results from the names registered here."""
    names = (_encode(cell, "cell"), _encode(new_lib, "new_lib"), _encode(new_cell, "new_cell"),
             _encode(new_view, "new_view"))
    with L.lock:
        # Counted first: a registration that the library could not make
        # leaves the bound larger than needed, never smaller.
        _longest["lib"] = max(_longest["lib"], len(names[1]))
        _longest["cell"] = max(_longest["cell"], len(names[2]))
        _longest["view"] = max(_longest["view"], len(names[3]))
        L.register_cell(*names)


def new_cell_name(cell: L.Text) -> str:
    """The new cell name registered for ``cell``, or ``cell`` itself when it
    is not registered."""
    data = _encode(cell, "cell")
    with L.lock:
        buffer = create_string_buffer(max(len(data), _longest["cell"]) + 1)
        L.get_new_cell_name(data, buffer)
    return L.decode(buffer.value)


def updated(text: L.Text) -> str:
    """``text`` with every registered cell replaced by its new library, cell
    and view (see ``register_cell``), printed as the library prints a whole
    cname. Raises CnameError when the text is not a valid cname."""
    data = _encode(text, "a cname")
    with L.lock:
        per_level = L.INDEX_ROOM + _longest["lib"] + _longest["cell"] + _longest["view"]
        buffer = create_string_buffer(len(data) + _levels_at_most(data) * per_level + 1)
        parsed = L.get_updated(data, buffer)
    if not parsed:
        raise CnameError(text)
    return L.decode(buffer.value)


def replace_cell_view(text: L.Text, old_cell: L.Text, old_view: L.Text, new_cell: L.Text,
                      new_view: L.Text) -> str:
    """``text`` with the cell and view of the first level above the last
    whose cell is ``old_cell`` and whose view is ``old_view`` replaced by
    ``new_cell`` and ``new_view`` (the library stays), printed as the
    library prints a whole cname. Raises CnameError when the text is not a
    valid cname."""
    data = _encode(text, "a cname")
    old_cell_b, old_view_b = _encode(old_cell, "old_cell"), _encode(old_view, "old_view")
    new_cell_b, new_view_b = _encode(new_cell, "new_cell"), _encode(new_view, "new_view")
    size = (len(data) + _levels_at_most(data) * L.INDEX_ROOM + len(new_cell_b) + len(new_view_b)
            + 1)
    buffer = create_string_buffer(size)
    with L.lock:
        L.replace_cell_view(data, old_cell_b, old_view_b, new_cell_b, new_view_b, buffer)
    # The library leaves the buffer untouched, here empty, when the text
    # does not parse; a printed cname is never empty.
    if not buffer.value:
        raise CnameError(text)
    return L.decode(buffer.value)


def hide_chips(flag: bool) -> None:
    """True: whole cnames, parents and rewrites print an instance level
    whose view is exactly "chips" without its binding (level 0 keeps its
    binding; sub-design paths are not affected). False turns it off, which
    is how the library starts. The switch is process-wide."""
    with L.lock:
        L.ignore_chips(1 if flag else 0)


_encode = L.encode


def _levels_at_most(data: bytes) -> int:
    # Every level below the top begins with a ':' of the text, so there are
    # no more levels than colons plus one (quoted names may hold more).
    return data.count(b":") + 1
