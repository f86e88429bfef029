"""Survival analysis."""
from ._core import define

_exports = []

define(globals(), "lifefit", _exports)
