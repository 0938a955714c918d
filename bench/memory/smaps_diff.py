#!/usr/bin/env python3
"""Compares two copies of /proc/<pid>/smaps (app_memory_bench --maps):
what each mapping name holds resident in A and in B, largest change first,
then the nameless mappings that grew most, by address (a mapping that
appears in B only is new there).

Usage: smaps_diff.py A.smaps B.smaps [rows]
"""
import re
import signal
import sys

HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$")


def read(path):
    """{start address: (name, size KiB, {field: KiB})}"""
    maps = {}
    current = None
    with open(path) as f:
        for line in f:
            m = HEADER.match(line)
            if m:
                start, end, name = int(m.group(1), 16), int(m.group(2), 16), m.group(3).strip()
                current = {}
                maps[start] = (name or "[anon]", (end - start) // 1024, current)
                continue
            field = line.split(":", 1)
            if current is not None and len(field) == 2 and field[1].strip().endswith("kB"):
                current[field[0]] = int(field[1].split()[0])
    return maps


def by_name(maps):
    totals = {}
    for name, size, fields in maps.values():
        entry = totals.setdefault(name, [0, 0, 0])
        entry[0] += fields.get("Rss", 0)
        entry[1] += fields.get("Anonymous", 0)
        entry[2] += 1
    return totals


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip())
        return 2
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    a, b = read(sys.argv[1]), read(sys.argv[2])
    ta, tb = by_name(a), by_name(b)
    total_a = sum(v[0] for v in ta.values())
    total_b = sum(v[0] for v in tb.values())
    print(f"resident: {total_a / 1024:.1f} MiB -> {total_b / 1024:.1f} MiB ({(total_b - total_a) / 1024:+.1f})")
    print(f"{'Rss KiB A':>10} {'B':>10} {'change':>9} {'anon B':>9} {'maps A/B':>9}  name")
    names = sorted(set(ta) | set(tb), key=lambda n: -abs(tb.get(n, [0])[0] - ta.get(n, [0])[0]))
    for name in names[:rows]:
        va, vb = ta.get(name, [0, 0, 0]), tb.get(name, [0, 0, 0])
        if va[0] == vb[0] and va[2] == vb[2]:
            continue
        print(f"{va[0]:>10} {vb[0]:>10} {vb[0] - va[0]:>+9} {vb[1]:>9} {va[2]:>4}/{vb[2]:<4}  {name}")
    print("\nnameless mappings that grew most (address, size KiB, Rss A -> B):")
    grown = []
    for start, (name, size, fields) in b.items():
        if name != "[anon]":
            continue
        before = a.get(start)
        rss_a = before[2].get("Rss", 0) if before and before[0] == "[anon]" else 0
        grown.append((fields.get("Rss", 0) - rss_a, start, size, rss_a, fields.get("Rss", 0), before is None))
    grown.sort(reverse=True)
    for change, start, size, rss_a, rss_b, new in grown[:rows]:
        if change <= 0:
            break
        print(f"  {start:012x} {size:>9} {rss_a:>9} -> {rss_b:<9} {'new' if new else ''}")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quiet when piped into head
    sys.exit(main())
