#!/usr/bin/env python3
"""Which of the arrival engine's files change state that belongs to another concern.

A value's fields are private to it, so no other file can write them; what a
file can do is ask another concern's value to change through that value's
operations. This lists, for each src/arrival/Engine*.cpp, the operations of
values it does not own (EngineState.h names each value's owning files).
Run from the repository root: python3 bench/arrival/concern_writes.py
"""
import collections
import glob
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else '.'
state = open(os.path.join(root, 'src/arrival/EngineState.h')).read()
header = open(os.path.join(root, 'src/arrival/NotificationEngine.h')).read()

# value class -> owning files, and its changing operations
owners, ops = {}, collections.defaultdict(set)
for m in re.finditer(r'// ---- [^\n]*\(([\w., ]+\.cpp)\) ----\nclass (\w+)', state):
    owners[m.group(2)] = {f.strip() for f in m.group(1).split(',')}
for m in re.finditer(r'class (\w+) : public ObservedValue // (\w+\.cpp)', state):
    owners[m.group(1)] = {m.group(2)}
for m in re.finditer(r'class (\w+) : public ObservedValue.*?\n\};', state, re.S):
    for op in re.finditer(r'^\s+(?:bool|void|quint64|std::optional<[^;]*?>)\s+(\w+)\([^)]*\)(?! const);', m.group(0), re.M):
        ops[m.group(1)].add(op.group(1))
# engine member -> value class
members = dict(re.findall(r'X\((\w+), (\w+)\)', header))

total = 0
for path in sorted(glob.glob(os.path.join(root, 'src/arrival/Engine*.cpp'))):
    name = os.path.basename(path)
    text = open(path).read()
    foreign = collections.Counter()
    for member, cls in members.items():
        if name in owners.get(cls, set()):
            continue
        for op in ops[cls]:
            n = len(re.findall(r'\bm_%s\.%s\(' % (member, op), text))
            if n:
                foreign['%s.%s' % (member, op)] += n
    total += len(foreign)
    print('%-28s %2d  %s' % (name, len(foreign), ' '.join(sorted(foreign))))
print('operations of other concerns called:', total)
