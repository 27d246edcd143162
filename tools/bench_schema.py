#!/usr/bin/env python3
"""How many pages of write-ahead log one create writes, by table layout.

Fills a scratch SQLite database with EXISTING links (1,812-character URLs,
random 5-character codes, as the service stores them), then commits BATCHES
batches of BATCH creates with the automatic checkpoint off and reports the
log frames and log bytes per create. Three layouts are compared:

  rowid    the service's: a rowid table, a unique index on code and an index
           on the URL's hash
  code-pk  a WITHOUT ROWID table keyed by code, and the index on the hash
  int-pk   the code read as a base-62 number and used as the rowid, and the
           index on the hash

each at the page sizes given. Only local files in a temporary folder are used.

    python3 tools/bench_schema.py                 100,000 links, 4096-byte pages
    python3 tools/bench_schema.py 20000 4096 1024 other sizes
"""
import os
import random
import sqlite3
import string
import sys
import tempfile

ALPHABET = string.digits + string.ascii_uppercase + string.ascii_lowercase
URL_LENGTH = 1812
BATCH = 32
BATCHES = 300

LAYOUTS = {
    "rowid": (
        "CREATE TABLE links(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE,"
        " url TEXT NOT NULL, url_hash INTEGER NOT NULL, created_at INTEGER NOT NULL);"
        "CREATE INDEX links_by_url_hash ON links(url_hash);",
        "INSERT INTO links(code, url, url_hash, created_at) VALUES(?, ?, ?, ?)",
        lambda code: code,
    ),
    "code-pk": (
        "CREATE TABLE links(code TEXT PRIMARY KEY, url TEXT NOT NULL,"
        " url_hash INTEGER NOT NULL, created_at INTEGER NOT NULL) WITHOUT ROWID;"
        "CREATE INDEX links_by_url_hash ON links(url_hash);",
        "INSERT INTO links(code, url, url_hash, created_at) VALUES(?, ?, ?, ?)",
        lambda code: code,
    ),
    "int-pk": (
        "CREATE TABLE links(id INTEGER PRIMARY KEY, url TEXT NOT NULL,"
        " url_hash INTEGER NOT NULL, created_at INTEGER NOT NULL);"
        "CREATE INDEX links_by_url_hash ON links(url_hash);",
        "INSERT INTO links(id, url, url_hash, created_at) VALUES(?, ?, ?, ?)",
        lambda code: sum(ALPHABET.index(c) * 62**i for i, c in enumerate(reversed(code))),
    ),
}


class Links:
    """Distinct random codes and long URLs, the same sequence for every layout."""

    def __init__(self):
        self.random = random.Random(1)
        self.codes = set()

    def take(self, count, key):
        rows = []
        for _ in range(count):
            code = "".join(self.random.choice(ALPHABET) for _ in range(5))
            while code in self.codes:
                code = "".join(self.random.choice(ALPHABET) for _ in range(5))
            self.codes.add(code)
            url = "http://txt1?" + code + "A" * (URL_LENGTH - 12 - len(code))
            rows.append((key(code), url, self.random.getrandbits(63), 1765500000))
        return rows


def measure(folder, layout, page_size, existing):
    schema, insert, key = LAYOUTS[layout]
    path = os.path.join(folder, f"{layout}-{page_size}.db")
    db = sqlite3.connect(path, isolation_level=None)
    db.execute(f"PRAGMA page_size={page_size}")
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("PRAGMA synchronous=OFF")  # the pages written do not depend on it
    db.executescript(schema)
    links = Links()
    db.execute("BEGIN")
    db.executemany(insert, links.take(existing, key))
    db.execute("COMMIT")
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.execute("PRAGMA wal_autocheckpoint=0")
    for _ in range(BATCHES):
        rows = links.take(BATCH, key)
        db.execute("BEGIN")
        db.executemany(insert, rows)
        db.execute("COMMIT")
    log_bytes = os.path.getsize(path + "-wal")
    db.close()
    creates = BATCHES * BATCH
    frames = log_bytes / (page_size + 24)  # each frame: a 24-byte header and a page
    print(f"{layout:8s} page {page_size:5d}: {frames / creates:5.2f} frames,"
          f" {log_bytes / creates / 1024:6.2f} KiB of log per create,"
          f" database {os.path.getsize(path) / 1e6:5.0f} MB", flush=True)


def main():
    existing = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    page_sizes = [int(size) for size in sys.argv[2:]] or [4096]
    print(f"{existing} links stored, then {BATCHES} batches of {BATCH} creates")
    with tempfile.TemporaryDirectory(prefix="lumerin-schema-") as folder:
        for layout in LAYOUTS:
            for page_size in page_sizes:
                measure(folder, layout, page_size, existing)


if __name__ == "__main__":
    main()
