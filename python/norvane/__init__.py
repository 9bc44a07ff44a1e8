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
``cmake --install`` put both, then by the system's search. It must be
version 1.1 or later of version 1 (``library_version``).
"""

from typing import Any, get_type_hints

from ._cname import Cname, Level, LevelRecord, parse
from ._errors import CnameError
from ._library import library_path, library_version
from ._resolver import ResolverWarning, get_resolver, set_resolver
from ._rewrite import hide_chips, new_cell_name, register_cell, replace_cell_view, updated

__version__ = "1.1.0"

__all__ = [
    "Cname",
    "CnameError",
    "Level",
    "LevelRecord",
    "ResolverWarning",
    "get_resolver",
    "hide_chips",
    "library_path",
    "library_version",
    "new_cell_name",
    "parse",
    "register_cell",
    "replace_cell_view",
    "set_resolver",
    "updated",
]


def _publish(item: Any) -> None:
    """Shows a public class or function as norvane's, with its annotations
    evaluated, so that help() and tracebacks show norvane.Cname and
    Union[str, bytes] rather than the private modules and aliases that
    define them."""
    functions = [item]
    if isinstance(item, type):
        functions = [member.fget if isinstance(member, property) else
                     getattr(member, "__func__", member) for member in vars(item).values()]
    for function in functions:
        if callable(function) and hasattr(function, "__annotations__"):
            try:
                hints = get_type_hints(function)
                if hints.get("return") is type(None):
                    hints["return"] = None  # shown as "-> None", not NoneType
                function.__annotations__ = hints
            except (NameError, TypeError):  # pragma: no cover - nothing to evaluate
                pass
    if getattr(item, "__module__", "").startswith("norvane._"):
        try:
            item.__module__ = __name__
        except (AttributeError, TypeError):  # pragma: no cover
            pass


for _name in __all__:
    _item = globals()[_name]
    if callable(_item):
        _publish(_item)
del _name, _item
