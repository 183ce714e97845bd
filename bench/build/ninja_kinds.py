#!/usr/bin/env python3
"""Sums a build's edge times from .ninja_log by kind of target.

Edge times at full parallelism track CPU time closely, since every edge
(compiler, linker, generator) is single-threaded. Usage: ninja_kinds.py BUILD_DIR
"""
import re
import sys
from collections import defaultdict

GENERATED = re.compile(r'(_autogen/|qmlcache|\.rcc|qmltyperegistrations|_qmlcache_loader|/\.rcc/|_resources_|\.qrc)')


def kind(output):
    if output.endswith('.o'):
        if '/unity/' in output:
            return 'library objects in batches (with their compiled QML)'
        if GENERATED.search(output):
            return 'generated code (moc, qmlcachegen, rcc) compiled'
        if output.startswith('tests/'):
            return 'test objects'
        if output.startswith('bench/'):
            return 'benchmark objects'
        if output.endswith('.gch.o') or 'cmake_pch' in output:
            return 'precompiled headers'
        return 'library and program objects'
    if output.endswith('.gch') or output.endswith('.pch'):
        return 'precompiled headers'
    if output.endswith('.a'):
        return 'static libraries (ar)'
    if output.endswith('.so'):
        return 'links: modules'
    base = output.rsplit('/', 1)[-1]
    if '.' not in base and not output.endswith('_autogen'):
        if output.startswith('tests/'):
            return 'links: tests'
        if output.startswith('bench/'):
            return 'links: benchmarks'
        return 'links: programs'
    return 'generators (moc, qmlcachegen, rcc, type registrar)'


def main():
    build = sys.argv[1]
    edges = {}
    with open(f'{build}/.ninja_log') as log:
        next(log)
        for line in log:
            start, end, _mtime, output, cmdhash = line.rstrip('\n').split('\t')
            # Several outputs of one edge share its times and command hash.
            edges.setdefault((start, end, cmdhash), output)
    totals = defaultdict(lambda: [0, 0])
    for (start, end, _), output in edges.items():
        entry = totals[kind(output)]
        entry[0] += int(end) - int(start)
        entry[1] += 1
    whole = sum(ms for ms, _ in totals.values())
    for name, (ms, count) in sorted(totals.items(), key=lambda item: -item[1][0]):
        print(f'{name:55} {ms / 60000:7.1f} min {100 * ms / whole:5.1f} % {count:6} edges')
    print(f'{"all":55} {whole / 60000:7.1f} min')


main()
