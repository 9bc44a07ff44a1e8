"""norvane: read and rewrite cnames through the norvane library.

A cname names one instance of a hierarchical design from the top down::

    @work.top(sch):I1@cells.mid(sym):I2(3)

``parse`` turns a text into a ``Cname`` whose levels can be read, changed
and printed; ``updated`` and ``replace_cell_view`` rewrite a text in one
step; ``register_cell`` records cell renames for ``updated``. Every rule of
the grammar and of renaming is the library's own: this package only calls
it, one thread at a time.

Texts go in as str or bytes and come out as str. A str is passed as UTF-8;
bytes that are not UTF-8 come out as lone surrogates (``surrogateescape``),
so ``s.encode("utf-8", "surrogateescape")`` gives the library's bytes back.
A name is any run of bytes but NUL; in a cname text, a name holding
``( ) . : @`` is quoted between backslashes, and an all-digit word is a
number. Names are compared byte for byte: case counts, nothing is trimmed.

The library is found through the environment variable NORVANE_LIBRARY (a
path), then inside this package's directory, then beside the package where
``cmake --install`` put both, then by the system's search.
"""

from ._cname import Cname, Level, parse
from ._errors import CnameError
from ._library import library_path
from ._resolver import ResolverWarning, get_resolver, set_resolver
from ._rewrite import hide_chips, new_cell_name, register_cell, replace_cell_view, updated

__version__ = "1.0.0"

__all__ = [
    "Cname",
    "CnameError",
    "Level",
    "ResolverWarning",
    "get_resolver",
    "hide_chips",
    "library_path",
    "new_cell_name",
    "parse",
    "register_cell",
    "replace_cell_view",
    "set_resolver",
    "updated",
]
