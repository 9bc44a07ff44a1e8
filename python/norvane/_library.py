"""Loading the shared library and declaring its twenty calls.

Everything that calls into the library goes through the names defined here,
while holding ``lock``: the library keeps process-wide state (the host
callback, the chips switch, the cell registry and its parser) and must be
entered by one thread at a time.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from typing import Optional, Union

# One lock for every call into the library. It is re-entrant because a
# resolver runs on the calling thread while the lock is held and may itself
# use the package on other cnames.
lock = threading.RLock()

if sys.platform == "win32":
    _SHIPPED_NAMES = ("norvane.dll",)
elif sys.platform == "darwin":
    _SHIPPED_NAMES = ("libnorvane.1.dylib", "libnorvane.dylib")
else:
    _SHIPPED_NAMES = ("libnorvane.so.1", "libnorvane.so")


def _installed_library(package_dir: str) -> Optional[str]:
    """The library that ``cmake --install`` put beside this package, if any."""
    try:
        from . import _installed  # written by the install rule only
    except ImportError:
        return None
    path = os.path.normpath(os.path.join(package_dir, _installed.LIBRARY))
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


def _load() -> tuple[ctypes.CDLL, str]:
    path = find_library()
    try:
        return ctypes.CDLL(path), path
    except OSError as error:
        raise ImportError(
            f"cannot load the norvane library from {path!r}: {error}. Set NORVANE_LIBRARY "
            "to the path of libnorvane.so.1 (norvane.dll on Windows)") from error


lib, library_path = _load()

# The host callback: cdecl on 32-bit Windows, as every call of the library.
# The three output buffers are declared as plain addresses: the callback
# writes into them with memmove.
RESOLVER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
                                 ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)

_state = ctypes.c_void_p
_text = ctypes.c_char_p
_int = ctypes.c_int
_buffer = ctypes.c_char_p


def _declare(name: str, restype, *argtypes):
    function = getattr(lib, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function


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
get_parent = _declare("dsGetParent", _int, _state, _int, _buffer)
get_cname = _declare("dsGetCname", _int, _state, _buffer)
ignore_chips = _declare("dsIgnoreChipsBinding", None, _int)
get_sub_design = _declare("dsGetSubDesign", _int, _state, _int, _buffer)
replace_cell_view = _declare("dsReplaceCellView", None, _text, _text, _text, _text, _text, _buffer)
get_updated = _declare("dsGetUpdatedCPath", _int, _text, _buffer)
register_cell = _declare("dsRegisterCell", None, _text, _text, _text, _text)
get_new_cell_name = _declare("dsGetNewCellName", _int, _text, _buffer)

# The host callback's answers: at most this many bytes per name.
ANSWER_MAX = 1023
# What the library's bound counts for an index in parentheses: "(" and ")"
# around at most 11 characters ("-2147483648").
INDEX_ROOM = 13
INT_MIN = -(2 ** 31)
INT_MAX = 2 ** 31 - 1

Text = Union[str, bytes]

# A buffer that printers reuse while the lock is held, for calls during
# which no Python code runs (no resolution pass can start): nothing else can
# be writing into it then. Larger requests get a buffer of their own, so a
# single long text does not keep its room for the life of the process.
_SCRATCH_LIMIT = 1 << 16
_scratch = ctypes.create_string_buffer(1024)


def scratch(size: int):
    """A buffer of at least ``size`` bytes for one call; the caller holds
    the lock and reads the result before releasing it."""
    global _scratch
    if size <= len(_scratch):
        return _scratch
    if size > _SCRATCH_LIMIT:
        return ctypes.create_string_buffer(size)
    _scratch = ctypes.create_string_buffer(max(size, 2 * len(_scratch)))
    return _scratch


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
