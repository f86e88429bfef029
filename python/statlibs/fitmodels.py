"""Regression and discriminant analysis."""
from ._core import define

_exports = []

define(globals(), "fitmodels", _exports)
