#!/usr/bin/env python3
"""Keeps exactly the given exports of a WebAssembly module.

    wasm_exports.py <module.wasm> <name>...

The linker adds exports of its own (the stack helpers, the function table);
this rewrites the module's export section in place so that it exports the
given names and nothing else, and fails when a given name is not exported.
The functions whose exports are dropped stay in the module, unreferenced.
"""
import sys


def leb(data, at):
    """(value, next offset) of the unsigned LEB128 number at data[at]."""
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def uleb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def main(argv):
    path, keep = argv[1], set(argv[2:])
    data = open(path, "rb").read()
    if data[:8] != b"\0asm\1\0\0\0":
        raise SystemExit(f"{path}: not a WebAssembly module")
    out = bytearray(data[:8])
    at, found = 8, set()
    while at < len(data):
        section = data[at]
        size, body = leb(data, at + 1)
        end = body + size
        if section != 7:
            out += data[at:end]
            at = end
            continue
        count, p = leb(data, body)
        kept = []
        for _ in range(count):
            length, p = leb(data, p)
            name = data[p:p + length].decode()
            p += length
            start = p
            p += 1  # kind
            _, p = leb(data, p)
            if name in keep:
                found.add(name)
                kept.append(uleb(length) + name.encode() + data[start:p])
        payload = uleb(len(kept)) + b"".join(kept)
        out += bytes([7]) + uleb(len(payload)) + payload
        at = end
    missing = sorted(keep - found)
    if missing:
        raise SystemExit(f"{path}: not exported by the linked module: {' '.join(missing)}")
    open(path, "wb").write(out)


if __name__ == "__main__":
    main(sys.argv)
