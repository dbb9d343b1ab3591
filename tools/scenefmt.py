#!/usr/bin/env python3
"""Rewrites scene files in the house layout: one line per component, nodes
indented by depth. Usage: tools/scenefmt.py FILE..."""
import json
import sys


def one(v):
    return json.dumps(v, ensure_ascii=False)


def node(n, ind):
    pad = " " * ind
    lines = [pad + "{"]
    keys = [k for k in n if k not in ("components", "children")]
    parts = [f'{pad}  "{k}": {one(n[k])}' for k in keys]
    if "components" in n:
        comps = ",\n".join(f"{pad}    {one(c)}" for c in n["components"])
        parts.append(f'{pad}  "components": [\n{comps}\n{pad}  ]' if n["components"] else f'{pad}  "components": []')
    if "children" in n:
        kids = ",\n".join(node(c, ind + 4) for c in n["children"])
        parts.append(f'{pad}  "children": [\n{kids}\n{pad}  ]' if n["children"] else f'{pad}  "children": []')
    lines.append(",\n".join(parts))
    lines.append(pad + "}")
    return "\n".join(lines)


def fmt(doc):
    out = ["{"]
    top = []
    for k, v in doc.items():
        if k == "nodes":
            kids = ",\n".join(node(c, 4) for c in v)
            top.append(f'  "nodes": [\n{kids}\n  ]')
        else:
            top.append(f'  "{k}": {json.dumps(v, ensure_ascii=False)}')
    out.append(",\n".join(top))
    out.append("}")
    return "\n".join(out) + "\n"


for path in sys.argv[1:]:
    with open(path) as f:
        doc = json.load(f)
    with open(path, "w") as f:
        f.write(fmt(doc))
