#!/usr/bin/env python3
"""Grows a link database to the size years of use would give it.

Adds COUNT links to DB, a database lumerin-linkd has created (start the
service on it once): random 5-character codes, 1,812-character URLs, random
values in place of the URLs' keyed hashes. The service never finds these
links by URL, only by code, so their hashes need not be the real ones; their
index entries take the same room and sit at the same random places. The
file is checkpointed and its log emptied at the end, so a benchmark starts
from a database of the grown size.

    python3 tools/bench_grow_db.py DB COUNT
"""
import random
import sqlite3
import string
import sys

ALPHABET = string.digits + string.ascii_uppercase + string.ascii_lowercase
URL_LENGTH = 1812
CHUNK = 20000


def filler_links(rng, first, count):
    pad = "A" * (URL_LENGTH - len("http://grown?") - 8)
    for serial in range(first, first + count):
        code = "".join(rng.choice(ALPHABET) for _ in range(5))
        yield code, f"http://grown?{serial:08X}{pad}", rng.getrandbits(64) - (1 << 63), 0


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, count = sys.argv[1], int(sys.argv[2])
    db = sqlite3.connect(path)
    if db.execute("SELECT count(*) FROM sqlite_schema WHERE name = 'links'").fetchone()[0] != 1:
        sys.exit(f"{path}: no links table; start lumerin-linkd on it once first")
    db.execute("PRAGMA synchronous = OFF")
    db.execute("PRAGMA cache_size = -262144")
    rng = random.Random(20261213)
    for first in range(0, count, CHUNK):
        # A code drawn a second time is not stored again, so a few hundred
        # in 600,000 fall short of COUNT; the count stored is printed.
        db.executemany("INSERT OR IGNORE INTO links(code, url, url_hash, created_at)"
                       " VALUES (?, ?, ?, ?)",
                       filler_links(rng, first, min(CHUNK, count - first)))
        db.commit()
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    links, pages, page_size = (db.execute(q).fetchone()[0] for q in (
        "SELECT count(*) FROM links", "PRAGMA page_count", "PRAGMA page_size"))
    print(f"{path}: {links} links, {pages * page_size // (1 << 20)} MiB")


if __name__ == "__main__":
    main()
