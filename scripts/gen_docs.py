#!/usr/bin/env python3
"""Writes the reference manual, docs/<library>.md, one page per library, from
each library's public header (the comments and prototypes), its
exports.list (names, argument bytes, result kinds, groups) and its worked
examples, docs/examples/<library>.md; and the index, docs/README.md, from
docs/examples/index.md and the same sources.

    /usr/bin/python3 scripts/gen_docs.py            # rewrite the pages
    /usr/bin/python3 scripts/gen_docs.py --check    # fail if a page differs from its sources

Each export's section of docs/examples/<library>.md holds a one-line
summary, the example's data and the source of its numbers, a C fragment
(the body of main, with <stdio.h>, <math.h> and the library's header
included), the exact output it prints, a Python doctest and the reference
for the method; scripts/check_examples.py compiles and runs the fragments
and runs the doctests. Needs only the standard library.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LIBRARIES = ("entropia", "fitmodels", "lifefit", "bellshape", "tallygrid", "proxmap", "statlibs_support")
FIELDS = {
    "entropia": "information indices",
    "fitmodels": "regression and discriminant analysis",
    "lifefit": "survival analysis",
    "bellshape": "tests of normality",
    "tallygrid": "contingency tables",
    "proxmap": "multidimensional scaling",
    "statlibs_support": "distribution functions for hosts",
}
# The host-support library has no module or command of its own: the package
# reaches its exports through statlibs._dist, under the SciPy names.
SUPPORT = "statlibs_support"
SUPPORT_PYTHON = {
    "NormalLowerTails": "norm_cdf", "NormalUpperTails": "norm_sf", "NormalQuantiles": "norm_ppf",
    "ChiSquareUpperTails": "chi2_sf", "StudentLowerTails": "t_cdf", "StudentUpperTails": "t_sf",
    "FisherUpperTails": "f_sf",
}
SUPPORT_PYTHON = {name: "_dist." + py for name, py in SUPPORT_PYTHON.items()}
# The batch loops run behind statlibs.batch.
SUPPORT_PYTHON.update({"BatchOneSampleRows": "batch.rows", "BatchOneSampleSlices": "batch.slices"})
STATUS_TEXT = [
    ("0", "STATLIBS_OK", "success"),
    ("-1", "STATLIBS_NO_MEMORY", "a scratch allocation failed"),
    ("-2", "STATLIBS_SINGULAR", "singular or not positive definite matrix"),
    ("-3", "STATLIBS_ITERATION_LIMIT", "iteration limit reached without convergence"),
    ("-4", "STATLIBS_FIT_WORSE", "the fit criterion got worse between iterations"),
]

_LIST_LINE = re.compile(r"^\s*([A-Za-z][A-Za-z0-9_]*)\s+([0-9]+)\s+(double|status|none)\s*(#.*)?$")
_DECL = re.compile(r"STATLIBS_API\s+(.+?)\s+STATLIBS_CALL\s+([A-Za-z][A-Za-z0-9_]*)\s*\((.*?)\)\s*;",
                   re.S)
_TOKEN = re.compile(r"/\*.*?\*/|STATLIBS_API.*?;|\n\s*\n", re.S)


def read_exports(lib):
    """[(name, bytes, kind, group)] from <lib>/exports.list; the group is the
    last comment line before the entry that follows a blank line."""
    entries = []
    group = ""
    preamble = True
    with open(os.path.join(ROOT, lib, "exports.list"), encoding="utf-8") as f:
        for line in f:
            text = line.strip()
            if not text:
                preamble = False
                continue
            if text.startswith("#"):
                if not preamble:
                    group = text.lstrip("#").strip()
                continue
            m = _LIST_LINE.match(line)
            if not m:
                raise ValueError("%s/exports.list: malformed line %r" % (lib, line))
            entries.append((m.group(1), int(m.group(2)), m.group(3), group))
    return entries


def comment_text(comment):
    body = comment[2:-2]
    lines = []
    for line in body.split("\n"):
        line = line.strip()
        if line.startswith("*"):
            line = line[1:]
            if line.startswith(" "):
                line = line[1:]
        lines.append(line.rstrip())
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return "\n".join(lines)


def split_params(params):
    params = " ".join(params.split())
    if params in ("", "void"):
        return []
    out = []
    for p in params.split(","):
        p = p.strip()
        m = re.match(r"^(.*?)([A-Za-z_][A-Za-z0-9_]*)$", p)
        ctype = " ".join(m.group(1).replace("*", " * ").split()).replace(" *", "*")
        out.append((ctype, m.group(2)))
    return out


def read_header(lib):
    """(intro, items) where items are ("section", title), ("text", text) and
    ("export", name, result type, [(type, name)], comment)."""
    with open(os.path.join(ROOT, lib, lib + ".h"), encoding="utf-8") as f:
        source = f.read()
    intro = None
    items = []
    pending = None
    for m in _TOKEN.finditer(source):
        token = m.group(0)
        if token.startswith("/*"):
            text = comment_text(token)
            if intro is None:
                intro = text
                continue
            if pending is not None:
                items.append(("text", pending))
            pending = None
            heading = re.match(r"^-+\s*(.*?)\s*-+$", text)
            if heading:
                items.append(("section", heading.group(1)))
            else:
                pending = text
        elif token.startswith("STATLIBS_API"):
            d = _DECL.match(token)
            if not d:
                raise ValueError("%s.h: cannot read the declaration %r" % (lib, token))
            items.append(("export", d.group(2), " ".join(d.group(1).split()),
                          split_params(d.group(3)), pending or ""))
            pending = None
        else:  # a blank line ends the comment it follows
            if pending is not None:
                items.append(("text", pending))
                pending = None
    return intro or "", items


_FENCE = re.compile(r"^```([a-z]*)\n(.*?)^```\n", re.S | re.M)


class Example:
    """One export's worked example: summary, text paragraphs, C fragment,
    its output, Python doctest and reference."""

    def __init__(self, lib, name, summary, text, c, output, python, reference):
        self.lib, self.name, self.summary, self.text = lib, name, summary, text
        self.c, self.output, self.python, self.reference = c, output, python, reference


def read_examples(lib):
    """{export name: Example} from docs/examples/<lib>.md: a "## Name"
    section per export with a "Summary:" line, paragraphs of text, a c, an
    output and a python block, and a "Reference:" paragraph."""
    path = os.path.join(ROOT, "docs", "examples", lib + ".md")
    with open(path, encoding="utf-8") as f:
        source = f.read()
    examples = {}
    for section in re.split(r"^## ", source, flags=re.M)[1:]:
        name, _, body = section.partition("\n")
        name = name.strip()
        blocks = {}
        for m in _FENCE.finditer(body):
            if m.group(1) in blocks:
                raise ValueError("%s: %s has two %s blocks" % (path, name, m.group(1)))
            blocks[m.group(1)] = m.group(2)
        paragraphs = [" ".join(p.split()) for p in re.split(r"\n\s*\n", _FENCE.sub("\n\n", body))]
        paragraphs = [p for p in paragraphs if p]
        summary = [p[len("Summary:"):].strip() for p in paragraphs if p.startswith("Summary:")]
        reference = [p[len("Reference:"):].strip() for p in paragraphs if p.startswith("Reference:")]
        text = [p for p in paragraphs if not p.startswith(("Summary:", "Reference:"))]
        missing = [k for k in ("c", "output", "python") if k not in blocks]
        missing += ["Summary:"] if len(summary) != 1 else []
        missing += ["Reference:"] if len(reference) != 1 else []
        if missing or set(blocks) - {"c", "output", "python"}:
            raise ValueError("%s: %s needs one each of c, output and python blocks, a Summary: and a "
                             "Reference: paragraph (missing %s, blocks %s)" % (path, name, missing, sorted(blocks)))
        if name in examples:
            raise ValueError("%s: two examples of %s" % (path, name))
        examples[name] = Example(lib, name, summary[0], text, blocks["c"], blocks["output"],
                                 blocks["python"], reference[0])
    return examples


def example_program(example):
    """The C fragment of an example as a whole program."""
    body = "".join("  " + line if line.strip() else line for line in example.c.splitlines(True))
    return ("#include <math.h>\n#include <stdio.h>\n\n#include \"%s.h\"\n\nint main(void) {\n%s"
            "  return 0;\n}\n" % (example.lib, body))


def render_example(example):
    out = ["#### Example", ""]
    for p in example.text:
        out += [p, ""]
    out += ["```c", example.c.rstrip("\n"), "```", "", "prints", "", "```text", example.output.rstrip("\n"),
            "```", "", "From Python:", "", "```python", example.python.rstrip("\n"), "```", "",
            "Reference: " + example.reference, ""]
    return out


def declarations(lib):
    """{name: (result type, [(type, name)])} of the header's exports."""
    _, items = read_header(lib)
    return {it[1]: (it[2], it[3]) for it in items if it[0] == "export"}


def python_name(c_name):
    """Python name of an export in statlibs.<library>: snake_case, without a
    trailing "Test" (the rule of python/statlibs/_core.py)."""
    base = c_name[:-4] if c_name.endswith("Test") and len(c_name) > 4 else c_name
    out = []
    for i, ch in enumerate(base):
        if ch.isupper() and i > 0 and (not base[i - 1].isupper() or
                                       (i + 1 < len(base) and base[i + 1].islower())):
            out.append("_")
        out.append(ch.lower())
    return "".join(out)


def _direction(ctype):
    if ctype.endswith("*"):
        return "in" if ctype.startswith("const ") else "out, or in/out where the text says so"
    return "in"


def render(lib):
    exports = read_exports(lib)
    intro, items = read_header(lib)
    examples = read_examples(lib)
    declared = {it[1] for it in items if it[0] == "export"}
    listed = {e[0] for e in exports}
    problems = ["%s is in exports.list but not declared in %s.h" % (n, lib) for n in sorted(listed - declared)]
    problems += ["%s is declared in %s.h but not in exports.list" % (n, lib) for n in sorted(declared - listed)]
    problems += ["%s has no example in docs/examples/%s.md" % (n, lib) for n in sorted(listed - set(examples))]
    problems += ["docs/examples/%s.md has an example of %s, which is not listed" % (lib, n)
                 for n in sorted(set(examples) - listed)]
    if problems:
        raise ValueError("; ".join(problems))
    kinds = {e[0]: e for e in exports}
    out = ["# %s: %s" % (lib, FIELDS[lib]), "",
           "<!-- Generated by scripts/gen_docs.py from %s/%s.h, %s/exports.list and docs/examples/%s.md; "
           "do not edit. -->" % (lib, lib, lib, lib), ""]
    text = re.sub(r"^%s\.h - public C interface of the %s library:\s*" % (lib, lib), "", intro)
    text = text[:1].upper() + text[1:]
    out += [text, ""]
    if lib == SUPPORT:
        out += ["Header `%s.h` (installed under `include/statlibs/`, with `statlibs.h`). Link with "
                "`-l%s`, pkg-config `statlibs-%s`, or CMake `statlibs::%s`. From Python: "
                "`statlibs._dist`, one function per distribution function, scalars or arrays; "
                "`statlibs.batch` for the batch loops." %
                (lib, lib, lib, lib), ""]
    else:
        out += ["Header `%s.h` (installed under `include/statlibs/`, with `statlibs.h`). Link with "
                "`-l%s`, pkg-config `statlibs-%s`, or CMake `statlibs::%s`. From Python: `statlibs.%s` "
                "(`help(statlibs.%s)`); on the command line: `statlibs %s --help`." %
                (lib, lib, lib, lib, lib, lib, lib), ""]
    out += ["Every export is a plain C function (stdcall on 32-bit Windows). Matrices are dense "
            "and column-major unless an export says otherwise: element (i, j) of an r-row matrix "
            "lies at index i + j*r.", ""]
    out += ["Each entry ends with a worked example: a C fragment (the body of `main`, with "
            "`<stdio.h>`, `<math.h>` and `%s.h` included), what it prints, the same call from "
            "Python, and the reference for the method. The examples are compiled and run, and the "
            "Python ones run as doctests, by the test suite (`scripts/check_examples.py`); how to "
            "read a probability is in [reading-results.md](reading-results.md)." % lib, ""]
    if not exports:
        out += ["This library has no exports yet.", ""]
        return "\n".join(out)
    out += ["## Exports", "", "| export | Python | result | argument bytes (32-bit) | group |",
            "|---|---|---|---|---|"]
    for name, nbytes, kind, group in exports:
        py = SUPPORT_PYTHON[name] if lib == SUPPORT else python_name(name)
        out.append("| [`%s`](#%s) | `%s` | %s | %d | %s |" % (name, name.lower(), py, kind,
                                                            nbytes, group))
    out.append("")
    if any(e[2] == "status" for e in exports):
        out += ["Status codes (`statlibs.h`):", "", "| status | name | meaning |", "|---|---|---|"]
        out += ["| %s | `%s` | %s |" % s for s in STATUS_TEXT]
        out.append("")
    for it in items:
        if it[0] == "section":
            out += ["## %s" % it[1], ""]
        elif it[0] == "text":
            out += [it[1], ""]
        else:
            _, name, result, params, comment = it
            kind = kinds[name]
            out += ["### %s" % name, "", "```c"]
            out.append("%s %s(%s);" % (result, name, ", ".join("%s %s" % p for p in params)))
            out += ["```", ""]
            if comment:
                out += [comment, ""]
            if params:
                out += ["| argument | C type | direction |", "|---|---|---|"]
                out += ["| `%s` | `%s` | %s |" % (p[1], p[0], _direction(p[0])) for p in params]
                out.append("")
            result = {"double": "the returned double", "status": "an int status (table above)",
                      "none": "none (outputs only)"}[kind[2]]
            if lib == SUPPORT:
                out += ["Result: %s. Argument bytes on the 32-bit target: %d. Python: "
                        "`statlibs.%s`." % (result, kind[1], SUPPORT_PYTHON[name]), ""]
            else:
                out += ["Result: %s. Argument bytes on the 32-bit target: %d. Python: `statlibs.%s.%s`; "
                        "command line: `statlibs %s %s`." % (result, kind[1], lib, python_name(name),
                                                             lib, python_name(name)), ""]
            out += render_example(examples[name])
    return "\n".join(out).rstrip("\n") + "\n"


def render_index():
    """docs/README.md: the hand-written text of docs/examples/index.md with
    one line per export (its summary) in place of the marker line."""
    with open(os.path.join(ROOT, "docs", "examples", "index.md"), encoding="utf-8") as f:
        template = f.read()
    marker = "<!-- exports -->\n"
    if template.count(marker) != 1:
        raise ValueError("docs/examples/index.md needs one line %r" % marker.strip())
    lines = []
    for lib in LIBRARIES:
        examples = read_examples(lib)
        lines += ["", "**[%s](%s.md)**: %s" % (lib, lib, FIELDS[lib]), "",
                  "| export | Python | what it computes |", "|---|---|---|"]
        for name, _, _, _ in read_exports(lib):
            py = "_dist." + SUPPORT_PYTHON[name] if lib == SUPPORT else "%s.%s" % (lib, python_name(name))
            lines.append("| [`%s`](%s.md#%s) | `%s` | %s |" % (
                name, lib, name.lower(), py, examples[name].summary))
    page = template.replace(marker, "\n".join(lines).lstrip("\n") + "\n")
    return ("<!-- Generated by scripts/gen_docs.py from docs/examples/index.md, the export lists and "
            "the examples; do not edit. -->\n\n" + page)


def pages():
    """{path: text} of every generated page."""
    out = {os.path.join(ROOT, "docs", lib + ".md"): render(lib) for lib in LIBRARIES}
    out[os.path.join(ROOT, "docs", "README.md")] = render_index()
    return out


def main(argv):
    check = "--check" in argv
    drifted = []
    for path, page in pages().items():
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    current = f.read()
            except OSError:
                current = None
            if current != page:
                drifted.append(path)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(page)
    if drifted:
        sys.stderr.write("reference pages out of date with the headers, export lists or examples: %s\n"
                         "run: /usr/bin/python3 scripts/gen_docs.py\n" % ", ".join(drifted))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
