"""The package's exception."""

from __future__ import annotations

from typing import Union


class CnameError(ValueError):
    """A text that the library does not accept as a cname. ``text`` is the
    text as it was given."""

    def __init__(self, text: Union[str, bytes]) -> None:
        self.text = text
        super().__init__(f"not a valid cname: {text!r}")
