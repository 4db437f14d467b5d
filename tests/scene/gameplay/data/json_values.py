#!/usr/bin/env python3
"""Reads JSON files with Python's own json module and lists every value in them, one line each:
file|path|kind|value, where kind is i (integer), f (float, value its IEEE-754 bits in hex), s (string, value its
UTF-8 bytes in hex), b (boolean), n (null), o (empty object) or a (empty array). The gameplay data tests compare
this listing with the one they make of the documents their writers produced."""
import json
import struct
import sys


def walk(name, path, value, out):
    if isinstance(value, bool):
        out.append(f"{name}|{path}|b|{'true' if value else 'false'}")
    elif isinstance(value, int):
        out.append(f"{name}|{path}|i|{value}")
    elif isinstance(value, float):
        out.append(f"{name}|{path}|f|{struct.unpack('<Q', struct.pack('<d', value))[0]:016x}")
    elif isinstance(value, str):
        out.append(f"{name}|{path}|s|{value.encode('utf-8').hex()}")
    elif value is None:
        out.append(f"{name}|{path}|n|")
    elif isinstance(value, dict):
        if not value:
            out.append(f"{name}|{path}|o|")
        for key in sorted(value, key=lambda k: k.encode("utf-8")):
            walk(name, f"{path}/{key.encode('utf-8').hex()}", value[key], out)
    else:
        if not value:
            out.append(f"{name}|{path}|a|")
        for index, element in enumerate(value):
            walk(name, f"{path}/{index}", element, out)


def main():
    out = []
    for name in sys.argv[1:]:
        with open(name, "rb") as handle:
            walk(name.rsplit("/", 1)[-1], "", json.loads(handle.read().decode("utf-8")), out)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
