#!/usr/bin/env python3
"""Writes the GB18030 data module of the pages' encoder (gb18030_data.js).

The page encodes text to GB18030 exactly as the programs do, and they convert
with the system's converter (glibc's iconv). The data are therefore taken from
that converter, called through ctypes, and cross-checked with Python's own
gb18030 codec, which agrees with it everywhere except on a few dozen code
points whose byte forms later editions of GB18030 moved.

The browser's TextDecoder('gb18030') already holds the two-byte table, so only
what a decoder may do differently is written out:

  twoByteOverrides  [pointer, code point, ...] for the two-byte forms whose
                    character differs between editions or decoders (those
                    beyond the BMP, A3A0, every form on which glibc and Python
                    disagree); the page sets these over what its decoder
                    gives.
  twoByteChecksum   a hash of glibc's whole two-byte table; the page refuses to
                    encode when its table, overrides applied, hashes otherwise.
  fourByteRanges    [first code point, first four-byte index, ...], each pair
                    written as its difference from the pair before: every BMP
                    code point without a two-byte form lies in the last range
                    starting at or below it, at index first index + distance;
                    null in place of the index marks code points the converter
                    cannot encode.

Usage: make_gb18030_data.py OUTPUT
"""

import ctypes
import ctypes.util
import sys

LIBC = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
LIBC.iconv_open.restype = ctypes.c_void_p
LIBC.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
LIBC.iconv.restype = ctypes.c_size_t
LIBC.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
ICONV_FAILED = ctypes.c_size_t(-1).value

# Both hashes start from this value and multiply by this prime (FNV-1a on
# 32-bit words).
HASH_START = 0x811C9DC5
HASH_PRIME = 0x01000193


class Converter:
    """One iconv descriptor; convert() gives the output bytes or None."""

    def __init__(self, to, source):
        self.descriptor = LIBC.iconv_open(to.encode(), source.encode())
        if self.descriptor in (None, ICONV_FAILED):
            sys.exit(f"make_gb18030_data: no iconv converter from {source} to {to}")

    def convert(self, data):
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(16)
        in_ptr = ctypes.c_void_p(ctypes.addressof(source))
        in_left = ctypes.c_size_t(len(data))
        out_ptr = ctypes.c_void_p(ctypes.addressof(target))
        out_left = ctypes.c_size_t(16)
        result = LIBC.iconv(self.descriptor, ctypes.byref(in_ptr), ctypes.byref(in_left),
                            ctypes.byref(out_ptr), ctypes.byref(out_left))
        LIBC.iconv(self.descriptor, None, None, None, None)
        if result == ICONV_FAILED or in_left.value != 0:
            return None
        return target.raw[:16 - out_left.value]


def two_byte_forms():
    """The 23940 two-byte forms in pointer order."""
    for lead in range(0x81, 0xFF):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            yield bytes([lead, trail])


def four_byte_index(form):
    b0, b1, b2, b3 = form
    return (((b0 - 0x81) * 10 + (b1 - 0x30)) * 126 + (b2 - 0x81)) * 10 + (b3 - 0x30)


def python_decode(form):
    try:
        return ord(form.decode("gb18030"))
    except (UnicodeDecodeError, TypeError):
        return None


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_gb18030_data.py OUTPUT")
    decoder = Converter("UTF-32LE", "GB18030")
    encoder = Converter("GB18030", "UTF-32LE")

    table = []
    for form in two_byte_forms():
        decoded = decoder.convert(form)
        if decoded is None or len(decoded) != 4:
            sys.exit(f"make_gb18030_data: {form.hex()} decodes to no single character")
        code_point = int.from_bytes(decoded, "little")
        if encoder.convert(decoded) != form:
            sys.exit(f"make_gb18030_data: U+{code_point:04X} does not encode back to {form.hex()}")
        table.append(code_point)

    checksum = HASH_START
    for code_point in table:
        checksum = ((checksum ^ code_point) * HASH_PRIME) & 0xFFFFFFFF

    overrides = []
    disagreements = 0
    for pointer, (form, code_point) in enumerate(zip(two_byte_forms(), table)):
        agrees = python_decode(form) == code_point
        disagreements += not agrees
        if not agrees or code_point >= 0x10000 or code_point == 0xE5E5:
            overrides += [pointer, code_point]
    if disagreements > 64:
        sys.exit(f"make_gb18030_data: glibc and Python disagree on {disagreements} two-byte forms")

    two_byte_code_points = set(table)
    ranges = []
    previous = None  # (code point, index) of the last code point placed
    for code_point in range(0x80, 0x10000):
        if 0xD800 <= code_point <= 0xDFFF or code_point in two_byte_code_points:
            previous = None
            continue
        form = encoder.convert(code_point.to_bytes(4, "little"))
        if form is not None and len(form) != 4:
            sys.exit(f"make_gb18030_data: U+{code_point:04X} has an unexpected form {form.hex()}")
        index = -1 if form is None else four_byte_index(form)
        continues = previous is not None and previous[0] == code_point - 1 and (
            (index == -1 and previous[1] == -1) or (index != -1 and previous[1] == index - 1))
        if not continues:
            ranges += [code_point, index]
        previous = (code_point, index)

    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("// Generated at build time from the system's GB18030 converter; see\n"
                  "// make_gb18030_data.py.\n")
        out.write(f"export const twoByteChecksum = 0x{checksum:08x};\n")
        out.write(f"export const twoByteOverrides = [{','.join(map(str, overrides))}];\n")
        deltas = []
        last_code_point, last_index = 0, 0
        for code_point, index in zip(ranges[0::2], ranges[1::2]):
            deltas += [code_point - last_code_point, None if index == -1 else index - last_index]
            last_code_point = code_point
            if index != -1:
                last_index = index
        written = ",".join("null" if d is None else str(d) for d in deltas)
        out.write(f"export const fourByteRanges = [{written}];\n")


if __name__ == "__main__":
    main()
