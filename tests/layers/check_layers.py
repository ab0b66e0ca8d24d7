#!/usr/bin/env python3
"""Checks that the runner's folders call only downward, in the order of runner/layers.txt.

  check_layers.py includes ROOT
      Every #include under ROOT/runner and ROOT/platform: a runner folder may
      include itself, the folders listed before it and platform/ (the first
      folder, the core, not even platform/); platform/ includes nothing of the
      runner, the game or the tools; every folder of runner/ must be listed.
  check_layers.py symbols ROOT OBJECT_LIST
      The built objects named in OBJECT_LIST (one path a line): no object of a
      folder refers to a symbol that only folders above it define (for the
      core, platform/ counts as above it).

Each finding is one line naming the file (and line) and what it reaches;
the exit code is 1 when there is any, 0 otherwise.
"""
import collections
import os
import re
import subprocess
import sys

LIST_FILE = os.path.join("runner", "layers.txt")
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".inl", ".inc", ".c", ".cc", ".cpp", ".cxx")
# Folders of the repository that stand above the runner: nothing below them includes them.
ABOVE_RUNNER = ("game", "tools", "tests", "bench")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# The replaceable global allocation functions: the core replaces them, and
# every object calls them whether or not the core is linked.
ALLOCATION = re.compile(r"^_Z(nw|na|dl|da)[a-zA-Z_]*$")


def read_order(root):
    """The list's folders, bottom first; a finding for each malformed line."""
    order, findings = [], []
    path = os.path.join(root, LIST_FILE)
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except OSError as e:
        return [], ["%s: cannot be read (%s)" % (LIST_FILE, e.strerror)]
    for number, line in enumerate(lines, 1):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        name = text.split()[0]
        if not re.fullmatch(r"[a-z0-9_]+", name):
            findings.append("%s:%d: '%s' is not a folder name" % (LIST_FILE, number, name))
        elif name in order:
            findings.append("%s:%d: %s is listed twice" % (LIST_FILE, number, name))
        else:
            order.append(name)
    return order, findings


def layer_of(relative):
    """('runner', folder) or ('platform', None) or (top, None) for a repository path."""
    parts = relative.split("/")
    if parts[0] == "runner":
        return ("runner", parts[1] if len(parts) > 2 else "")
    return (parts[0], None)


def resolve(root, includer, quote, target):
    """The repository path an include names, or None for a header outside the repository."""
    first = target.split("/", 1)[0]
    if first in ("runner", "platform") + ABOVE_RUNNER and "/" in target:
        return os.path.normpath(target)
    if quote == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(includer), target))
        if not beside.startswith("..") and os.path.exists(os.path.join(root, beside)):
            return beside
    return None


def check_includes(root):
    order, findings = read_order(root)
    rank = {name: i for i, name in enumerate(order)}
    runner = os.path.join(root, "runner")
    if os.path.isdir(runner):
        for entry in sorted(os.listdir(runner)):
            if os.path.isdir(os.path.join(runner, entry)) and entry not in rank:
                findings.append("runner/%s/: the folder is not in %s" % (entry, LIST_FILE))
    for top in ("runner", "platform"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                relative = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                findings += check_file(root, relative, rank)
    return findings


def check_file(root, relative, rank):
    findings = []
    bottom = min(rank, key=rank.get) if rank else None
    top, folder = layer_of(relative)
    if top == "runner" and folder == "":
        return ["%s: code directly under runner/ belongs to no folder of %s" % (relative, LIST_FILE)]
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = resolve(root, relative, m.group(1), m.group(2))
            if target is None:
                continue
            to_top, to_folder = layer_of(target.replace(os.sep, "/"))
            where = "%s:%d: includes %s" % (relative, number, m.group(2))
            if top == "platform":
                if to_top != "platform":
                    findings.append("%s: platform/ knows nothing of %s/" % (where, to_top))
            elif to_top == "platform" and folder == bottom:
                findings.append("%s: %s stands on nothing of platform/" % (where, folder))
            elif to_top in ABOVE_RUNNER:
                findings.append("%s: %s/ stands above the runner" % (where, to_top))
            elif to_top == "runner":
                if to_folder not in rank:
                    findings.append("%s: runner/%s/ is not in %s" % (where, to_folder, LIST_FILE))
                elif folder in rank and rank[to_folder] > rank[folder]:
                    findings.append("%s: %s stands above %s" % (where, to_folder, folder))
    return findings


# A build tree keeps an object at "<target>.dir/" followed by its source's path.
OBJECT_FOLDER = re.compile(r"\.dir/(runner/([^/]+)|platform)/")


def object_layer(path):
    """The folder an object was built from, or None for an object of no folder."""
    m = OBJECT_FOLDER.search(os.path.normpath(path).replace(os.sep, "/"))
    if not m:
        return None
    return m.group(2) if m.group(2) else "platform"


def demangle(names):
    if not names:
        return {}
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
        return dict(zip(names, out.splitlines()))
    except (OSError, subprocess.CalledProcessError):
        return {n: n for n in names}


def check_symbols(root, object_list):
    order, findings = read_order(root)
    if findings:
        return findings, 0
    rank = {name: i for i, name in enumerate(order)}
    rank["platform"] = -1
    bottom = order[0] if order else None
    with open(object_list, encoding="utf-8") as f:
        objects = [line.strip() for line in f if line.strip()]
    folders = {}
    for o in objects:
        folder = object_layer(o)
        if folder is None:
            continue
        if folder not in rank:
            findings.append("%s: runner/%s/ is not in %s" % (o, folder, LIST_FILE))
            continue
        folders[o] = folder
    if not folders:
        return findings + ["%s: names no object of runner/ or platform/" % object_list], 0
    out = subprocess.run(["nm", "-A", "-P"] + sorted(folders), capture_output=True, text=True)
    if out.returncode != 0:
        return findings + ["nm failed: %s" % out.stderr.strip()], 0
    defined = collections.defaultdict(set)
    wanted = []
    for line in out.stdout.splitlines():
        # "file.o: symbol T value size" (the value and size are absent for undefined symbols)
        head, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2 or head not in folders:
            continue
        symbol, kind = fields[0], fields[1]
        if kind in ("U", "w", "v"):
            wanted.append((head, symbol))
        elif kind.isupper() or kind in ("u", "i"):
            defined[symbol].add(folders[head])
    upward = []
    for obj, symbol in wanted:
        owners = defined.get(symbol)
        if not owners or ALLOCATION.match(symbol):
            continue
        here = folders[obj]
        # The core stands on nothing of platform/ either.
        below = [o for o in owners if rank[o] <= rank[here] and not (here == bottom and o == "platform")]
        if not below:
            upward.append((obj, symbol, min(owners, key=lambda o: rank[o])))
    names = demangle(sorted({s for _, s, _ in upward}))
    for obj, symbol, owner in sorted(upward):
        findings.append("%s: refers to %s, defined only in %s (above %s)" % (obj, names.get(symbol, symbol), owner, folders[obj]))
    return findings, len(upward)


def main(argv):
    if len(argv) >= 2 and argv[0] == "includes":
        findings = check_includes(argv[1])
        for line in findings:
            print(line)
        print("layers: %d include%s against the order" % (len(findings), "" if len(findings) == 1 else "s"))
        return 1 if findings else 0
    if len(argv) >= 3 and argv[0] == "symbols":
        findings, count = check_symbols(argv[1], argv[2])
        for line in findings:
            print(line)
        print("layers: %d upward symbol reference%s between objects" % (count, "" if count == 1 else "s"))
        return 1 if findings else 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
