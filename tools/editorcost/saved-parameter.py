#!/usr/bin/env python3
"""Prints a parameter's value from the processor state the standalone program saved in its
settings file ("filterState": JUCE's base-64 text of the state's binary XML).

    saved-parameter.py <settings file> <parameter id>

Exits 1 with a reason when the file holds no saved state or the state no such parameter."""
import re
import sys
import xml.etree.ElementTree as ET

# JUCE's MemoryBlock text: "<byte count>.<characters>", six bits a character, least significant first.
TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode(text):
    count, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= TABLE.index(c) << (6 * i)
    return (value & ((1 << (8 * int(count))) - 1)).to_bytes(int(count), "little")


def main():
    settings, wanted = sys.argv[1], sys.argv[2]
    state = None
    for value in ET.parse(settings).getroot().iter("VALUE"):
        if value.get("name") == "filterState":
            state = value.get("val")
    if not state:
        sys.exit("no saved processor state in " + settings)
    blob = decode(state)
    # The binary XML: an 8-byte header, then the text and a terminating zero.
    text = blob[8:].split(b"\0", 1)[0].decode("utf-8")
    for param in ET.fromstring(text).iter("PARAM"):
        if param.get("id") == wanted:
            print(param.get("value"))
            return
    sys.exit("no parameter " + wanted + " in the saved state")


if __name__ == "__main__":
    main()
