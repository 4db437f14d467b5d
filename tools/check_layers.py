#!/usr/bin/env python3
"""Checks every include between the program's sources against src/layers.txt.

Every entry of the table is a folder (ending in "/"); a file belongs to the
layer whose folder holds it most closely. A file may include headers of its own
layer and of the layers its layer names, directly or through the layers those
name. The top-level folders under src/ are floors, which the table's header
lists from the bottom up: the layers' dependencies may not lead from one
top-level folder to another and back, nor from a floor to a higher one. Prints
each wrong include, each circle between top-level folders, each dependency on a
higher floor (and each table entry that is not a folder) and exits with 1 when
there is one.

With --json-parses it checks instead that no source calls a reader of the
JSON library (parse, accept, or a binary reader such as from_msgpack) outside
the few files allowed one: text from outside goes through Json::parse or
Json::readFile, whose depth bound keeps a hostile document from running the
stack out.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# The JSON library's document types under their own names, and the aliases a file gives them.
JSON_ALIAS = re.compile(r'using\s+(?:(\w+)\s*=\s*)?(?:::)?nlohmann::(?:ordered_)?json\s*;')
JSON_READERS = ("parse", "accept", "from_msgpack", "from_cbor", "from_bson", "from_ubjson", "from_bjdata")
# The files that may call the library's readers, and why.
JSON_READERS_ALLOWED = {
    "core/JsonParse.cpp": "the engine's bounded parse itself",
    "files/cook/CookJson.cpp": "the cooked MessagePack form, after a depth scan of its own",
    "net/online/Stream.cpp": "the online-services client, a leaf library with a depth scan of its own",
}


def direct_json_parses(rel, text):
    """(line number, call) of each call of the JSON library's readers in a file not allowed them."""
    if rel in JSON_READERS_ALLOWED:
        return []
    names = {"nlohmann::json", "nlohmann::ordered_json", "nlohmann::basic_json<>"}
    for match in JSON_ALIAS.finditer(text):
        names.add(match.group(1) or "json")
    call = re.compile(r"(?<![\w:])(?:::)?(" + "|".join(re.escape(name) for name in sorted(names)) + r")::("
                      + "|".join(JSON_READERS) + r")\s*\(")
    return [(number, f"{match.group(1)}::{match.group(2)}")
            for number, line in enumerate(text.splitlines(), 1) for match in call.finditer(line.split("//")[0])]


def check_json_parses(src):
    errors = []
    for root, _, files in os.walk(src):
        for file in sorted(files):
            if file.endswith((".h", ".cpp", ".c", ".inl")):
                path = os.path.join(root, file)
                rel = os.path.relpath(path, src).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, reader in direct_json_parses(rel, source.read()):
                        errors.append(f"src/{rel}:{number}: {reader} reads JSON without the depth bound; use"
                                      f" Json::parse (core/JsonParse.h) or Json::readFile (core/JsonFile.h)")
    return errors


def read_layers(path):
    layers = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.split() for field in line.split("|")]
            if len(fields) != 3 or len(fields[0]) != 1:
                sys.exit(f"{path}:{number}: a line needs a name and three fields")
            for entry in fields[1]:
                if not entry.endswith("/"):
                    sys.exit(f"{path}:{number}: {entry} is not a folder; a library is a whole folder (end it in /)")
            layers[fields[0][0]] = (fields[1], fields[2])
    return layers


def layer_of(rel, layers):
    best, best_len = None, -1
    for name, (entries, _) in layers.items():
        for entry in entries:
            if rel.startswith(entry) and len(entry) > best_len:
                best, best_len = name, len(entry)
    return best


def reachable(layers):
    closure = {}
    for name in layers:
        seen, todo = {name}, list(layers[name][1])
        while todo:
            dep = todo.pop()
            if dep not in seen:
                seen.add(dep)
                todo.extend(layers.get(dep, ((), ()))[1])
        closure[name] = seen
    return closure


def read_floors(path):
    """The floor of each top-level folder that the table's header lists ("#   physics/ anim/ audio/   ..." lines
    after the words "from the bottom up"), 0 for the lowest; folders on one line share a floor."""
    floors, listing = {}, False
    with open(path, encoding="utf-8") as table:
        for line in table:
            if not line.startswith("#"):
                break
            if "from the bottom up" in line:
                listing = True
                continue
            if not listing:
                continue
            match = re.match(r"#   ((?:\w+/ )*\w+/)\s", line)
            if match:
                floor = len(set(floors.values()))
                for folder in match.group(1).split():
                    floors[folder] = floor
            elif line.strip() == "#":
                break
    return floors


def home_folders(entries, floors):
    """The top-level folders a layer lives in. A library is one unit: when its folders lie on several floors (the
    application's screens beside its own folder), it lives on the highest of them."""
    tops = sorted({entry.split("/")[0] + "/" for entry in entries})
    if floors and len(tops) > 1:
        return [max(tops, key=lambda top: floors.get(top, -1))]
    return tops


def top_level_edges(layers, floors=None):
    """The top-level folders each top-level folder's layers may include."""
    edges = {}
    for name, (entries, deps) in layers.items():
        for top in home_folders(entries, floors):
            for dep in deps:
                for other_top in home_folders(layers.get(dep, ((), ()))[0], floors):
                    if other_top != top:
                        edges.setdefault(top, set()).add(other_top)
    return edges


def upward_edges(layers, floors):
    """Dependencies of a lower floor on a higher one, as (folder, higher folder) pairs."""
    return sorted((top, other) for top, others in top_level_edges(layers, floors).items() for other in others
                  if top in floors and other in floors and floors[other] > floors[top])


def top_level_circles(layers, floors=None):
    """Circles between top-level folders that the table's dependencies make, each as a list of folders."""
    edges = top_level_edges(layers, floors)
    circles, state = [], {}

    def visit(folder, path):
        state[folder] = "open"
        for nxt in sorted(edges.get(folder, ())):
            if state.get(nxt) == "open":
                circles.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[folder] = "done"

    for folder in sorted(edges):
        if folder not in state:
            visit(folder, [folder])
    return circles


def readme_misses(src, readme):
    """Top-level folders of src/ that the README's Layout does not name as "`folder/`"."""
    with open(readme, encoding="utf-8") as text:
        body = text.read()
    start = body.find("## Layout")
    layout = body[start:body.find("\n## ", start + 1)] if start >= 0 else ""
    folders = sorted(name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name)))
    return [name for name in folders if f"`{name}/`" not in layout]


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--json-parses":
        errors = check_json_parses(sys.argv[2])
        for error in errors:
            print(error)
        return 1 if errors else 0
    if len(sys.argv) == 4 and sys.argv[1] == "--readme":
        missing = readme_misses(sys.argv[2], sys.argv[3])
        for name in missing:
            print(f"{sys.argv[3]}: the Layout does not name the top-level folder `{name}/` of {sys.argv[2]}")
        return 1 if missing else 0
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    layers = read_layers(os.path.join(src, "layers.txt"))
    allowed = reachable(layers)
    floors = read_floors(os.path.join(src, "layers.txt"))
    errors = [f"top-level folders include each other: {' -> '.join(circle)}; a top-level folder is a floor,"
              f" so move a library or cut the call with a hook table" for circle in top_level_circles(layers, floors)]
    errors += [f"the floor {low} includes the higher floor {high}; move the library down or cut the call with a"
               f" hook table" for low, high in upward_edges(layers, floors)]
    for root, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith((".h", ".cpp", ".c", ".inl")):
                continue
            path = os.path.join(root, file)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            if "/" not in rel:
                continue
            own = layer_of(rel, layers)
            if own is None:
                errors.append(f"src/{rel}: belongs to no layer of src/layers.txt")
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    local = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
                    if os.path.exists(os.path.join(src, local)):
                        target = local
                    elif not os.path.exists(os.path.join(src, target)):
                        continue  # generated or outside header
                    other = layer_of(target, layers)
                    if other is not None and other not in allowed[own]:
                        errors.append(f"src/{rel}:{number}: layer {own} may not include {target} (layer {other});"
                                      f" add the dependency to src/layers.txt if it is meant")
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
