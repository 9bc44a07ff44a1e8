"""Loading the shared library and declaring its calls.

Everything that calls into the library goes through the names defined here,
while holding ``lock``: the library keeps process-wide state (the host
callback, the chips switch, the cell registry and its parser) and must be
entered by one thread at a time.

Every call that prints takes the buffer's size and returns the length of the
whole text, whatever the size was. The package prints into a buffer of its
thread (``printed``) and, when the text did not fit, grows the buffer and
calls again: it never asks for a size first, since a cname that resolves
through the host would ask the resolver twice for every text.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from typing import Any, Callable, Optional, Tuple, Union

# One lock for every call into the library. It is re-entrant because a
# resolver runs on the calling thread while the lock is held and may itself
# use the package on other cnames.
lock = threading.RLock()

# The library version whose calls this package uses, and the first one that
# has them all.
NEEDED_VERSION = (1, 1)

if sys.platform == "win32":
    _SHIPPED_NAMES: Tuple[str, ...] = ("norvane.dll",)
elif sys.platform == "darwin":
    _SHIPPED_NAMES = ("libnorvane.1.dylib", "libnorvane.dylib")
else:
    _SHIPPED_NAMES = ("libnorvane.so.1", "libnorvane.so")


def _installed_library(package_dir: str) -> Optional[str]:
    """The library that ``cmake --install`` put beside this package, if any."""
    try:
        from . import _installed  # type: ignore[attr-defined]  # written by the install rule only
    except ImportError:
        return None
    path = os.path.normpath(os.path.join(package_dir, str(_installed.LIBRARY)))
    return path if os.path.exists(path) else None


def find_library() -> str:
    """Where the library is loaded from, in this order: the path in the
    environment variable NORVANE_LIBRARY; a library shipped inside this
    package's directory; the library installed beside the package by
    ``cmake --install``; the system's search for ``norvane``."""
    from_env = os.environ.get("NORVANE_LIBRARY")
    if from_env:
        if not os.path.exists(from_env):
            raise ImportError(f"NORVANE_LIBRARY names {from_env!r}, which does not exist")
        return os.path.abspath(from_env)
    package_dir = os.path.dirname(os.path.abspath(__file__))
    for name in _SHIPPED_NAMES:
        shipped = os.path.join(package_dir, name)
        if os.path.exists(shipped):
            return shipped
    installed = _installed_library(package_dir)
    if installed is not None:
        return installed
    found = ctypes.util.find_library("norvane")
    if found:
        return found
    # The loader's own search (LD_LIBRARY_PATH, PATH on Windows) may still
    # know the soname even where find_library does not.
    return _SHIPPED_NAMES[0]


def _load() -> Tuple[ctypes.CDLL, str]:
    path = find_library()
    try:
        return ctypes.CDLL(path), path
    except OSError as error:
        raise ImportError(
            f"cannot load the norvane library from {path!r}: {error}. Set NORVANE_LIBRARY "
            "to the path of libnorvane.so.1 (norvane.dll on Windows)") from error


lib, library_path = _load()


def _library_version() -> str:
    """The version the library reports; ImportError when it is older than
    this package needs."""
    needed = ".".join(map(str, NEEDED_VERSION))
    try:
        version_call = lib.nvVersion
    except AttributeError:
        raise ImportError(f"the norvane library at {library_path!r} is a version before 1.1 "
                          f"(it has no nvVersion); this package needs {needed} or later of "
                          "version 1") from None
    version_call.restype = ctypes.c_char_p
    version_call.argtypes = []
    raw = version_call()
    found = raw.decode("ascii", "replace") if raw else "(none)"
    try:
        major, minor = (int(part) for part in found.split(".")[:2])
    except ValueError:
        raise ImportError(f"the norvane library at {library_path!r} reports version "
                          f"{found!r}; this package needs {needed}") from None
    if major != NEEDED_VERSION[0] or minor < NEEDED_VERSION[1]:
        raise ImportError(f"the norvane library at {library_path!r} is version {found}; this "
                          f"package needs {needed} or later of version {NEEDED_VERSION[0]}")
    return str(found)


library_version = _library_version()

# The host callback: cdecl on 32-bit Windows, as every call of the library.
# The three output buffers are declared as plain addresses: the callback
# writes into them with memmove.
RESOLVER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
                                 ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)

_state = ctypes.c_void_p
_text = ctypes.c_char_p
_int = ctypes.c_int
_buffer = ctypes.c_char_p
_size = ctypes.c_size_t
_length = ctypes.c_ssize_t  # ptrdiff_t
_int_out = ctypes.POINTER(ctypes.c_int)

Function = Callable[..., Any]


# The same library through PyDLL, whose calls keep the GIL: a call that
# releases and takes back the GIL costs about as much as a short parse, and
# no other thread can enter the library while the package's lock is held
# anyway. Used only for short texts that never reach a resolver.
_lib_held = ctypes.PyDLL(library_path)
SHORT = 4096


def _declare(name: str, restype: Any, *argtypes: Any, held: bool = False) -> Function:
    function = getattr(_lib_held if held else lib, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function  # type: ignore[no-any-return]


start_parse = _declare("dsStartParseCname", _state, _text, _int)
create_state = _declare("dsCreateState", _state, _text, _text, _text)
add_node = _declare("dsCnameAddNode", None, _state, _text, _text, _text, _text, _int)
stop_parse = _declare("dsStopParseCname", None, _state)
depth_of = _declare("dsCnameDepth", _int, _state)
lib_of = _declare("dsCnameLib", _text, _state, _int)
cell_of = _declare("dsCnameCell", _text, _state, _int)
view_of = _declare("dsCnameView", _text, _state, _int)
ident_of = _declare("dsCnameIdent", _text, _state, _int)
index_of = _declare("dsCnameIndex", _int, _state, _int)
update_ident = _declare("dsUpdateIdent", None, _state, _int, _text)
register_callback = _declare("registerLibCellViewCB", None, RESOLVER_TYPE)
ignore_chips = _declare("dsIgnoreChipsBinding", None, _int)
register_cell = _declare("dsRegisterCell", None, _text, _text, _text, _text)

# The sized printers: each returns the length of the whole text, or -1 (no
# text) or -2 (memory ran out), and then writes nothing.
get_parent = _declare("nvGetParent", _length, _state, _int, _buffer, _size)
get_cname = _declare("nvGetCname", _length, _state, _buffer, _size)
get_sub_design = _declare("nvGetSubDesign", _length, _state, _int, _buffer, _size)
get_full_cname = _declare("nvGetFullCname", _length, _state, _buffer, _size)
get_updated = _declare("nvGetUpdatedCPath", _length, _text, _int, _buffer, _size, _int_out)
replace_cell_view = _declare("nvReplaceCellView", _length, _text, _text, _text, _text, _text,
                             _int, _buffer, _size, _int_out)
get_new_cell_name = _declare("nvGetNewCellName", _length, _text, _buffer, _size)
check_cname = _declare("nvCheckCname", _int, _text, _int_out, _buffer, _size)



class Pointer(ctypes.c_void_p):
    """A state as the quick calls take it: a ctypes object that goes to the
    library as it is, with no conversion."""


def _declare_quick(name: str, restype: Any) -> Function:
    # Declared without argument types, so that ctypes converts nothing:
    # the callers pass bytes, C ints as Python ints, Pointer, buffer and
    # c_size_t objects, and None for a null pointer, and nothing else.
    function = _lib_held[name]  # a function object of its own
    function.restype = restype
    return function


# The quick forms, for texts of at most SHORT bytes (and the printing of a
# state into a buffer that the thread keeps, at most 64 KiB).
start_parse_quick = _declare_quick("dsStartParseCname", Pointer)
stop_parse_quick = _declare_quick("dsStopParseCname", None)
get_full_cname_quick = _declare_quick("nvGetFullCname", _length)
get_updated_quick = _declare_quick("nvGetUpdatedCPath", _length)

NO_TEXT = -1
OUT_OF_MEMORY = -2
KEEP_LAST_BINDING = 1
REASON_SIZE = 96

# The host callback's answers: at most this many bytes per name.
ANSWER_MAX = 1023
INT_MIN = -(2 ** 31)
INT_MAX = 2 ** 31 - 1

Text = Union[str, bytes]

# ---- printing into a buffer of the calling thread ----

# The size a thread's buffer starts with, and the largest one it keeps: a
# text longer than that is printed into a buffer of its own, so that one
# long text does not hold its room for the life of the thread.
_FIRST_SIZE = 1024
_KEPT_SIZE = 1 << 16


def _entry(size: int) -> Tuple[Any, int, ctypes.c_size_t]:
    return ctypes.create_string_buffer(size), size, ctypes.c_size_t(size)


class _ThreadBuffer(threading.local):
    # ``entry``: the thread's buffer, its size, and its size as the quick
    # calls take it, read with one lookup by the calls that print. None
    # while a call that may run a resolver prints into it: the resolver's
    # own calls on this thread then use buffers of their own.
    entry: Optional[Tuple[Any, int, ctypes.c_size_t]]

    def __init__(self) -> None:
        self.entry = _entry(_FIRST_SIZE)


buffers = _ThreadBuffer()


def printed(function: Function, before: Tuple[Any, ...], after: Tuple[Any, ...] = (),
            run: Optional[Callable[..., Any]] = None) -> Union[bytes, int]:
    """The text that ``function(*before, buffer, size, *after)`` prints, or
    its negative result. ``run(function, *arguments)``, when given, makes
    the call (the resolver's wrapper); it is made again, with a larger
    buffer, when the text did not fit. The caller holds the lock."""
    local = buffers
    entry = local.entry
    owner = entry is not None
    buffer: Any  # sliced, a c_char array gives bytes
    if entry is not None:
        buffer, size = entry[0], entry[1]
        local.entry = None
    else:
        size = _FIRST_SIZE
        buffer = ctypes.create_string_buffer(size)
    try:
        while True:
            if run is None:
                length = function(*before, buffer, size, *after)
            else:
                length = run(function, *before, buffer, size, *after)
            if length < size:
                break
            size = max(length + 1, 2 * size)
            if owner and size <= _KEPT_SIZE:
                entry = _entry(size)
                buffer = entry[0]
            else:
                buffer = ctypes.create_string_buffer(size)
        return buffer[:length] if length >= 0 else int(length)
    finally:
        if owner:
            local.entry = entry


# ---- texts ----

def encode(text: Text, what: str) -> bytes:
    """The library's bytes of a text: a str in UTF-8 with surrogateescape (so
    that a name decoded by this package encodes back to the same bytes),
    bytes as they are. A NUL cannot be passed to the library."""
    if isinstance(text, str):
        data = text.encode("utf-8", "surrogateescape")
    elif isinstance(text, bytes):
        data = bytes(text)
    else:
        raise TypeError(f"{what} must be str or bytes, not {type(text).__name__}")
    if b"\0" in data:
        raise ValueError(f"{what} holds a NUL byte, which no name can hold: {text!r}")
    return data


def cname_bytes(text: Text) -> bytes:
    """The library's bytes of a cname text; a NUL in it is left for the
    caller to report as a CnameError."""
    if type(text) is str:
        return text.encode("utf-8", "surrogateescape")
    if isinstance(text, bytes):
        return bytes(text)
    if isinstance(text, str):
        return text.encode("utf-8", "surrogateescape")
    raise TypeError(f"a cname must be str or bytes, not {type(text).__name__}")


def decode(data: bytes) -> str:
    """A text of the library as str; bytes that are not UTF-8 come back as
    lone surrogates, as os.fsdecode gives them."""
    return data.decode("utf-8", "surrogateescape")


def check_int(value: int, what: str) -> int:
    """A Python int that the library can take as a signed 32-bit integer."""
    try:
        number = value.__index__()
    except AttributeError:
        raise TypeError(f"{what} must be an int, not {type(value).__name__}") from None
    if not INT_MIN <= number <= INT_MAX:
        raise OverflowError(f"{what} {number} does not fit a signed 32-bit integer")
    return number
