"""Host resolution: a Python function as the library's host callback.

The library calls the callback synchronously, inside the query or printer
that started a resolution pass, on the calling thread and with the package's
lock held. A Python exception cannot cross the library, so the callback
keeps it and reports failure to the library, which stops the pass; the call
that started the pass raises it once the library has returned.
"""

from __future__ import annotations

import ctypes
import warnings
from typing import Any, Callable, List, Optional, Set, Tuple, Union

from . import _library as L

Answer = Optional[Tuple[Union[str, bytes], Union[str, bytes], Union[str, bytes]]]
Resolver = Callable[[Optional[str], Optional[str]], Answer]
"""A resolver: ``fn(parent_cell, ident)`` returns ``(library, cell, view)``
(each str or bytes) or None."""


class ResolverWarning(RuntimeWarning):
    """A resolver failed while no call of this package was waiting for it,
    so its exception could not be raised."""


# The registered Python function; None when resolution is off.
_resolver: Optional[Resolver] = None
# One list per resolving call in progress, innermost last: the exceptions
# that the callback caught during that call.
_frames: List[List[BaseException]] = []
# The states that a pass is resolving: the resolver must not touch them.
busy: Set[int] = set()

_FAILURE = 1


def _checked(name: Union[str, bytes], field: str) -> bytes:
    data = L.encode(name, f"the resolver's {field}")
    if len(data) > L.ANSWER_MAX:
        raise ValueError(f"the resolver's {field} has {len(data)} bytes; the library "
                         f"takes at most {L.ANSWER_MAX}")
    return data + b"\0"


def _answer(parent_cell: Optional[bytes], ident: Optional[bytes], out_lib: int, out_cell: int,
            out_view: int) -> int:
    # Called by the library only, through _CALLBACK.
    resolver = _resolver
    if resolver is None:
        return _FAILURE
    try:
        answer = resolver(None if parent_cell is None else L.decode(parent_cell),
                           None if ident is None else L.decode(ident))
        if answer is None:
            return _FAILURE
        if not isinstance(answer, (tuple, list)) or len(answer) != 3:
            raise TypeError("a resolver returns (library, cell, view) or None, not "
                            f"{answer!r}")
        # All three are checked before any is written, so that a bad answer
        # leaves the library's buffers as they were.
        lib, cell, view = (_checked(answer[0], "library"), _checked(answer[1], "cell"),
                           _checked(answer[2], "view"))
        ctypes.memmove(out_lib, lib, len(lib))
        ctypes.memmove(out_cell, cell, len(cell))
        ctypes.memmove(out_view, view, len(view))
        return 0
    except BaseException as error:  # noqa: B036 - kept and raised by the caller
        if _frames:
            _frames[-1].append(error)
        else:
            warnings.warn(ResolverWarning(f"the norvane resolver failed: {error!r}"),
                          stacklevel=1)
        return _FAILURE


# The one callback object the library is ever given. It lives as long as the
# module, so the library can never call into a released thunk, also when a
# resolver replaces itself during a pass.
_CALLBACK = L.RESOLVER_TYPE(_answer)
_NO_CALLBACK = L.RESOLVER_TYPE()  # type: ignore[call-overload]  # a null function pointer


def set_resolver(fn: Optional[Callable[[Optional[str], Optional[str]],
                                       Optional[Tuple[Union[str, bytes], Union[str, bytes],
                                                      Union[str, bytes]]]]]) -> None:
    """Install ``fn`` as the host resolver of every cname parsed with
    ``resolve=True``, replacing the previous one; ``None`` turns resolution
    off.

    ``fn(parent_cell, ident)`` is called from the top level down each time
    the library needs the bindings of the levels of such a cname: for level
    0 with the cell of level 0 and ``ident`` None, for a deeper level with
    the cell that the level above was given in the same pass and the level's
    identifier. It returns ``(library, cell, view)`` (str or bytes, at most
    1023 bytes each, no NUL) or None when it cannot answer, which stops the
    pass: the levels already answered keep the answers, the others keep
    their names. A resolver that raises or returns anything else stops the
    pass too, and the call that started it raises that exception (a
    ``TypeError`` or ``ValueError`` for a wrong answer) after the library
    has returned.

    The resolver may use this package on other cnames, but not on the one
    being resolved: that raises ``RuntimeError``.
    """
    global _resolver
    if fn is not None and not callable(fn):
        raise TypeError(f"a resolver must be callable or None, not {type(fn).__name__}")
    with L.lock:
        _resolver = fn
        L.register_callback(_NO_CALLBACK if fn is None else _CALLBACK)


def get_resolver() -> Optional[Callable[[Optional[str], Optional[str]],
                                        Optional[Tuple[Union[str, bytes], Union[str, bytes],
                                                       Union[str, bytes]]]]]:
    """The function installed by set_resolver, or None."""
    return _resolver


def call(function: Callable[..., Any], state: int, *args: Any) -> Any:
    """Runs ``function(state, *args)``, a library call that may resolve
    levels of ``state`` through the resolver, and raises what the resolver
    raised. The caller holds the lock."""
    frame: List[BaseException] = []
    _frames.append(frame)
    busy.add(state)
    try:
        result = function(state, *args)
    finally:
        busy.discard(state)
        _frames.pop()
    if frame:
        error = frame[0]
        try:
            raise error
        finally:
            del error, frame
    return result
