"""Puts the source tree's python/ first on the path, so the tests exercise
python/statlibs; the libraries come from STATLIBS_LIBRARY_PATH (set by CTest
to the build's lib directory) or the package's own search."""
import importlib.util
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))


def load_docs_generator():
    spec = importlib.util.spec_from_file_location("gen_docs", os.path.join(ROOT, "scripts", "gen_docs.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
