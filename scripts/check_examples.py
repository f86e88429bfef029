#!/usr/bin/python3
"""Checks the manual's worked examples (docs/examples/<library>.md): every
C fragment is compiled as a program (warnings are errors), linked with its
library and run, and must print exactly the output written under it; every
Python example runs as a doctest against the same libraries.

    /usr/bin/python3 scripts/check_examples.py --lib-dir build/release/lib [--cc cc] [--library LIB] [--only NAME]

Run by CTest (test manual_examples). The Python examples need numpy, so run
it with the interpreter that has it (Debian's /usr/bin/python3).
"""
import argparse
import concurrent.futures
import doctest
import importlib.util
import os
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def load_generator():
    found = importlib.util.spec_from_file_location("gen_docs", os.path.join(ROOT, "scripts", "gen_docs.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def _callees(example):
    """The host-support library's batch loops call the exports of the six:
    their examples link those too."""
    if example.lib != "statlibs_support":
        return []
    return ["-l" + lib for lib in ("entropia", "fitmodels", "lifefit", "bellshape", "tallygrid", "proxmap")]


def check_c(gen, example, cc, lib_dir, work):
    """None when the fragment compiles, runs and prints its output; else the problem."""
    source = os.path.join(work, example.name + ".c")
    exe = os.path.join(work, example.name)
    with open(source, "w", encoding="utf-8") as f:
        f.write(gen.example_program(example))
    build = subprocess.run([cc, "-std=c99", "-Wall", "-Wextra", "-Werror", "-o", exe, source,
                            "-I" + os.path.join(ROOT, example.lib), "-I" + os.path.join(ROOT, "kernel", "include"),
                            "-L" + lib_dir, "-l" + example.lib] + _callees(example) +
                           ["-lm", "-Wl,-rpath," + lib_dir],
                           capture_output=True, text=True)
    if build.returncode:
        return "does not compile:\n" + build.stderr
    run = subprocess.run([exe], capture_output=True, text=True, timeout=60)
    if run.returncode:
        return "exits with status %d:\n%s" % (run.returncode, run.stderr)
    if run.stdout != example.output:
        return "prints\n%s\ninstead of\n%s" % (run.stdout, example.output)
    return None


def check_python(example):
    parser = doctest.DocTestParser()
    test = parser.get_doctest(example.python, {}, "%s.%s" % (example.lib, example.name),
                              "docs/examples/%s.md" % example.lib, 0)
    runner = doctest.DocTestRunner(verbose=False)
    report = []
    runner.run(test, out=report.append)
    return "".join(report) if runner.failures else None


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--lib-dir", required=True, help="directory holding the built shared libraries")
    ap.add_argument("--cc", default=os.environ.get("CC", "cc"), help="C compiler (default $CC or cc)")
    ap.add_argument("--only", help="check only this export's example")
    ap.add_argument("--library", help="check only this library's examples")
    args = ap.parse_args(argv)
    lib_dir = os.path.abspath(args.lib_dir)
    os.environ["STATLIBS_LIBRARY_PATH"] = lib_dir
    sys.path.insert(0, os.path.join(ROOT, "python"))
    gen = load_generator()
    examples = [e for lib in gen.LIBRARIES if args.library in (None, lib)
                for e in gen.read_examples(lib).values() if args.only in (None, e.name)]
    failures = []
    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(4) as pool:
        compiled = {e.name: pool.submit(check_c, gen, e, args.cc, lib_dir, work) for e in examples}
        for e in examples:
            problem = check_python(e)
            if problem:
                failures.append("%s (Python): %s" % (e.name, problem))
            problem = compiled[e.name].result()
            if problem:
                failures.append("%s (C): %s" % (e.name, problem))
    for f in failures:
        sys.stderr.write(f + "\n")
    print("%d examples, %d failures" % (len(examples), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
