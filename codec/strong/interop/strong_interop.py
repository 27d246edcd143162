#!/usr/bin/env python3
"""Known answers for the strong record format against Python's `cryptography`.

An implementation of the record layout of its own (codec/strong/
strong_record_format.h), over PBKDF2HMAC and AESGCM of `cryptography`, checks
the C++ codec both ways through strong_record_tool:
  - with fixed salt, nonces, iterations and key, both write the same records;
  - records this script seals with fresh random values open in the C++ codec;
  - records the C++ codec seals with fresh random values open here;
  - a wrong key is refused on both sides.
Usage: strong_interop.py PATH_TO_strong_record_tool
"""
import base64
import hashlib
import os
import struct
import subprocess
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

PART_MARKER = "http://txs1?"
INDEX_MARKER = "http://ixs1?"
WHOLE, PART, INDEX = 1, 2, 3
MAX_RECORD_BYTES = 1350
CHECK = 8
HEADER = 33
TAG = 16
SLICE = MAX_RECORD_BYTES - 1 - CHECK


def b64u(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def unb64u(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def frame(marker, data):
    return marker + b64u(data + hashlib.sha256(data).digest()[:CHECK])


def unframe(record, marker):
    assert record.startswith(marker), record[:20]
    data = unb64u(record[len(marker):])
    body, check = data[:-CHECK], data[-CHECK:]
    assert hashlib.sha256(body).digest()[:CHECK] == check, "check"
    return body


def derive(key, salt, iterations):
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=iterations)
    return AESGCM(kdf.derive(key))


def seal(text, key, iterations, salt, nonce, list_nonce):
    """The records of `text`: [(code, long URL)], the text's record last."""
    aes = derive(key, salt, iterations)
    whole = len(text) <= MAX_RECORD_BYTES - HEADER - TAG - CHECK
    header = struct.pack(">BI", WHOLE if whole else INDEX, iterations) + salt + nonce
    sealed = aes.encrypt(nonce, text, header)
    if whole:
        return [("p1", frame(PART_MARKER, header + sealed))]
    records = []
    for start in range(0, len(sealed), SLICE):
        records.append(("p%d" % (len(records) + 1),
                        frame(PART_MARKER, bytes([PART]) + sealed[start:start + SLICE])))
    code_list = "-".join(code for code, _ in records).encode()
    prefix = header + list_nonce
    records.append(("index", frame(INDEX_MARKER, prefix + aes.encrypt(list_nonce, code_list, prefix))))
    return records


def open_record(start, key, links):
    """The text of the record `start`; raises InvalidTag for a wrong key."""
    if start.startswith(PART_MARKER):
        data = unframe(start, PART_MARKER)
        assert data[0] == WHOLE
        iterations = struct.unpack(">I", data[1:5])[0]
        aes = derive(key, data[5:21], iterations)
        return aes.decrypt(data[21:33], data[HEADER:], data[:HEADER])
    data = unframe(start, INDEX_MARKER)
    assert data[0] == INDEX
    iterations = struct.unpack(">I", data[1:5])[0]
    aes = derive(key, data[5:21], iterations)
    codes = aes.decrypt(data[33:45], data[45:], data[:45]).decode().split("-")
    sealed = b"".join(unframe(links[code], PART_MARKER)[1:] for code in codes)
    return aes.decrypt(data[21:33], sealed, data[:HEADER])


def tool(program, command, fields, links=()):
    lines = [command] + ["%s %s" % item for item in fields.items()]
    lines += ["link %s %s" % link for link in links]
    out = subprocess.run([program], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, check=True).stdout.split("\n")
    return [line.split(" ", 1) for line in out if line]


def main(program):
    key = b"k\xc3\xdc\xd4\xbf key"
    wrong = b"k\xc3\xdc\xd4\xbf kez"
    iterations = 1000
    salt, nonce, list_nonce = bytes(range(16)), bytes(range(100, 112)), bytes(range(200, 212))
    failures = 0
    for size in (0, 1, 1293, 1294, 1325, 1326, 3000, 60000):
        text = bytes(1 + (i * 131 + 7) % 255 for i in range(size))
        fixed = {"iterations": iterations, "key": key.hex(), "text": text.hex(),
                 "salt": salt.hex(), "nonce": nonce.hex(), "listnonce": list_nonce.hex()}

        ours = seal(text, key, iterations, salt, nonce, list_nonce)
        theirs = tool(program, "seal", fixed)
        if theirs[:-1] != [list(r) for r in ours] or theirs[-1] != ["start", ours[-1][0]]:
            print("size %d: the C++ records differ from the known answer" % size)
            failures += 1

        fresh = seal(text, key, iterations, os.urandom(16), os.urandom(12), os.urandom(12))
        for k, expected in ((key, ["text", text.hex().upper()]), (wrong, None)):
            answer = tool(program, "open", {"key": k.hex(), "start": fresh[-1][1]}, fresh[:-1])
            ok = answer == [expected] if expected else answer[0][1].startswith("wrong key")
            if not ok:
                print("size %d: the C++ codec opened our record as %.80s" % (size, answer))
                failures += 1

        random_fields = {n: v for n, v in fixed.items() if n in ("iterations", "key", "text")}
        records = tool(program, "seal", random_fields)
        links = {code: record for code, record in records[:-1]}
        start = links[records[-1][1]]
        if open_record(start, key, links) != text:
            print("size %d: the C++ record opened to another text" % size)
            failures += 1
        try:
            open_record(start, wrong, links)
            print("size %d: the C++ record opened with a wrong key" % size)
            failures += 1
        except InvalidTag:
            pass
    print("strong format and Python cryptography: %s" % ("FAILED" if failures else "agree"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
