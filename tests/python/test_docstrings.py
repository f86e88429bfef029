"""The docstrings' Examples run as doctests, and every signature carries
type hints."""
import doctest
import importlib
import inspect
import typing

import pytest

import statlibs

MODULES = {lib: importlib.import_module("statlibs." + lib) for lib in statlibs.LIBRARIES}
# The modules whose every public function shows an example.
WITH_EXAMPLES = ("entropia", "bellshape", "tallygrid", "proxmap", "fitmodels", "lifefit")


def _public_functions(module):
    for name in sorted(set(getattr(module, "__all__", [])) | set(vars(module))):
        f = getattr(module, name, None)
        if name.startswith("_") or not inspect.isfunction(f):
            continue
        if getattr(f, "export", None) is not None or f.__module__ == module.__name__:
            yield name, f


def _docstrings():
    seen = set()
    for lib, module in MODULES.items():
        if module.__doc__ and ">>>" in module.__doc__:
            yield module.__name__, module.__doc__, module
        for name, f in _public_functions(module):
            if (lib, name) not in seen and f.__doc__ and ">>>" in f.__doc__:
                seen.add((lib, name))
                yield "%s.%s" % (module.__name__, name), f.__doc__, module
    dist = importlib.import_module("statlibs._dist")
    if dist.__doc__ and ">>>" in dist.__doc__:
        yield dist.__name__, dist.__doc__, dist


DOCSTRINGS = list(_docstrings())


@pytest.mark.parametrize("name,doc,module", DOCSTRINGS, ids=[d[0] for d in DOCSTRINGS])
def test_examples_run(name, doc, module, monkeypatch):
    monkeypatch.setenv("MPLBACKEND", "Agg")
    test = doctest.DocTestParser().get_doctest(doc, dict(vars(module)), name, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    runner.run(test, out=lambda text: print(text, end=""))
    assert runner.failures == 0 and test.examples


@pytest.mark.parametrize("lib", WITH_EXAMPLES)
def test_every_public_function_has_examples(lib):
    missing = [name for name, f in _public_functions(MODULES[lib])
               if "\nExamples\n--------\n" not in (f.__doc__ or "") and
               "\n    Examples\n    --------\n" not in (f.__doc__ or "")]
    assert not missing


@pytest.mark.parametrize("lib", statlibs.LIBRARIES)
def test_every_export_signature_has_type_hints(lib):
    for name, f in _public_functions(MODULES[lib]):
        if getattr(f, "export", None) is None:
            continue
        hints = typing.get_type_hints(f)
        for p in inspect.signature(f).parameters:
            assert p in hints, (name, p)
        assert "return" in hints, name
