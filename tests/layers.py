#!/usr/bin/env python3
"""Fails when a folder includes from, or a library links to, a layer above it.

The layers, from the bottom: scan < win < results, web < ui. results and web
stand side by side and do not use each other. cli, bench and tests stand on
top and may use anything below them.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()

# What each layer may include besides itself.
BELOW = {
    "scan": {"resources"},
    "win": {"scan", "resources"},
    "results": {"scan", "win", "resources"},
    "web": {"scan", "win", "resources"},
    "ui": {"scan", "win", "results", "web", "resources"},
}
LIBRARY_LAYER = {f"fixer_{layer}": layer for layer in BELOW}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/', re.M)
faults = []

for layer, allowed in BELOW.items():
    for source in sorted((ROOT / layer).rglob("*")):
        if source.suffix not in {".h", ".cpp"}:
            continue
        for folder in INCLUDE.findall(source.read_text(encoding="utf-8")):
            if folder != layer and folder not in allowed:
                faults.append(f"{source.relative_to(ROOT)} includes from {folder}/")

# fixer_library(name dir deps...) and target_link_libraries(name ... deps...).
cmake = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
for call in re.finditer(r"(fixer_library|target_link_libraries)\(([^)]*)\)", cmake):
    words = call.group(2).split()
    if not words or words[0] not in LIBRARY_LAYER:
        continue
    layer = LIBRARY_LAYER[words[0]]
    for word in words[1:]:
        other = LIBRARY_LAYER.get(word)
        if other and other != layer and other not in BELOW[layer]:
            faults.append(f"CMakeLists.txt links {words[0]} to {word}")

for fault in faults:
    print(fault)
print(f"layers: {len(faults)} fault(s)")
sys.exit(1 if faults else 0)
