#!/usr/bin/env python3
"""Declarations of every export for a spreadsheet macro on 32-bit Windows.

    vba_declarations.py            print the declarations
    vba_declarations.py --check F  fail unless F holds them between the markers
    vba_declarations.py --write F  put them into F between the markers

The declarations are made from the prototypes in the public headers and
checked against the export lists: every listed export must have exactly one
prototype, and the bytes its parameters take on the stack (ByVal Double 8,
ByVal Long 4, ByRef 4) must be the listed argument bytes. Pointers become
ByRef parameters (the macro passes the first element of its array, or a
scalar variable), doubles and ints ByVal; int is Long, void results Sub.
Parameter names are those of the header; a name that is a keyword of the
macro language or the name of an export, or that equals an earlier one but
for case, gets a trailing underscore (names are not case-sensitive there).
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LIBRARIES = ["entropia", "fitmodels", "lifefit", "bellshape", "tallygrid", "proxmap"]
BEGIN, END = "<!-- macro-declarations:begin -->", "<!-- macro-declarations:end -->"
KEYWORDS = {
    "and", "as", "boolean", "byref", "byte", "byval", "call", "case", "const", "currency", "date",
    "declare", "dim", "do", "double", "each", "else", "end", "enum", "error", "event", "exit",
    "false", "for", "function", "get", "global", "gosub", "goto", "if", "in", "integer", "is",
    "let", "lib", "like", "long", "loop", "me", "mod", "new", "next", "not", "nothing", "on",
    "option", "optional", "or", "private", "property", "public", "resume", "select", "set",
    "single", "static", "step", "stop", "string", "sub", "then", "to", "true", "type", "until",
    "variant", "wend", "while", "with", "xor",
}
PROTOTYPE = re.compile(
    r"STATLIBS_API\s+(?P<result>[A-Za-z ]+?)\s+STATLIBS_CALL\s+(?P<name>\w+)\s*\((?P<params>[^)]*)\)\s*;")


def listed(lib):
    entries = []
    for line in (ROOT / lib / "exports.list").read_text(encoding="ascii").splitlines():
        fields = line.split("#")[0].split()
        if fields:
            entries.append((fields[0], int(fields[1]), fields[2]))
    return entries


def prototypes(lib):
    text = (ROOT / lib / f"{lib}.h").read_text(encoding="ascii")
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    found = {}
    for m in PROTOTYPE.finditer(text):
        params = [p.strip() for p in m.group("params").split(",") if p.strip() and p.strip() != "void"]
        found.setdefault(m.group("name"), []).append((m.group("result").strip(), params))
    return found


def declaration(lib, name, result, params, reserved):
    parts, used, stack = [], set(), 0
    for param in params:
        pm = re.fullmatch(r"(?:const\s+)?(double|int)\s*(\*?)\s*(\w+)", param)
        if pm is None:
            raise ValueError(f"{lib}.h: {name}: cannot map parameter '{param}'")
        ctype, pointer, pname = pm.groups()
        while pname.lower() in KEYWORDS or pname.lower() in used or pname.lower() in reserved:
            pname += "_"
        used.add(pname.lower())
        vtype = "Double" if ctype == "double" else "Long"
        if pointer:
            parts.append(f"ByRef {pname} As {vtype}")
            stack += 4
        else:
            parts.append(f"ByVal {pname} As {vtype}")
            stack += 8 if ctype == "double" else 4
    args = ", ".join(parts)
    kinds = {"double": ("Function", " As Double"), "int": ("Function", " As Long"), "void": ("Sub", "")}
    if result not in kinds:
        raise ValueError(f"{lib}.h: {name}: cannot map result type '{result}'")
    keyword, suffix = kinds[result]
    return f'Declare {keyword} {name} Lib "{lib}.dll" ({args}){suffix}', stack, result


def generate():
    blocks, problems = [], []
    result_kind = {"double": "double", "int": "status", "void": "none"}
    reserved = {name.lower() for lib in LIBRARIES for name, _, _ in listed(lib)}
    for lib in LIBRARIES:
        entries = listed(lib)
        if not entries:
            continue
        protos = prototypes(lib)
        lines = [f"' {lib}.dll"]
        for name, nbytes, kind in entries:
            found = protos.get(name, [])
            if len(found) != 1:
                problems.append(f"{lib}: {name} has {len(found)} prototypes in {lib}.h")
                continue
            text, stack, result = declaration(lib, name, *found[0], reserved)
            if stack != nbytes:
                problems.append(f"{lib}: {name} takes {stack} argument bytes, the list says {nbytes}")
            if result_kind.get(result) != kind:
                problems.append(f"{lib}: {name} returns {result}, the list says {kind}")
            lines.append(text)
        blocks.append("\n".join(lines))
    return "```vb\n" + "\n\n".join(blocks) + "\n```", problems


def main(argv):
    text, problems = generate()
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    if len(argv) == 1:
        print(text)
        return 0
    path = pathlib.Path(argv[2])
    document = path.read_text(encoding="utf-8")
    start, end = document.find(BEGIN), document.find(END)
    if start < 0 or end < start:
        print(f"{path}: no {BEGIN} ... {END} section", file=sys.stderr)
        return 1
    current = document[start + len(BEGIN):end].strip("\n")
    if argv[1] == "--write":
        path.write_text(document[:start + len(BEGIN)] + "\n" + text + "\n" + document[end:], encoding="utf-8")
        return 0
    if current != text:
        print(f"{path}: the macro declarations differ from the headers and export lists; "
              f"run scripts/vba_declarations.py --write {argv[2]}", file=sys.stderr)
        return 1
    print(f"{path}: macro declarations match the headers and export lists")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
