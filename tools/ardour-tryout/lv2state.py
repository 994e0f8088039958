#!/usr/bin/env python3
"""Compares the plug-in states Ardour saved for the LV2 (state.ttl files of the session's plugins
folder): the parameters that differ, leaving out those named after the files (an automated
parameter holds wherever the playhead left it). Exit status 1 when any other parameter differs.
   lv2state.py <first state.ttl> <second state.ttl> [parameter ID ...]
   lv2state.py --value <state.ttl> <parameter ID>     prints the one parameter's value"""
import re, sys

# The state string is the processor's state block in JUCE's own base64 ("<size>.<text>").
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

def parameters(path):
    text = open(path).read()
    match = re.search(r'StateString> "(\d+)\.([^"]*)"', text)
    if not match:
        raise SystemExit("no state string in %s" % path)
    size, data = int(match.group(1)), match.group(2)
    out, bit = bytearray(size), 0
    for c in data:
        v = ALPHABET.index(c)
        for b in range(6):
            if bit // 8 < size and (v >> b) & 1:
                out[bit // 8] |= 1 << (bit % 8)
            bit += 1
    return dict(re.findall(rb'<PARAM id="([^"]+)" value="([^"]*)"', bytes(out)))

def main():
    if sys.argv[1] == "--value":
        print(parameters(sys.argv[2])[sys.argv[3].encode()].decode())
        sys.exit(0)
    first, second = parameters(sys.argv[1]), parameters(sys.argv[2])
    ignored = {name.encode() for name in sys.argv[3:]}
    differing = sorted(k for k in set(first) | set(second) if k not in ignored and first.get(k) != second.get(k))
    for k in differing[:10]:
        print("%s: %s then %s" % (k.decode(), (first.get(k) or b"-").decode(), (second.get(k) or b"-").decode()))
    print("%d parameters compared, %d differ" % (len(set(first) | set(second)) - len(ignored), len(differing)))
    sys.exit(1 if differing else 0)

if __name__ == "__main__":
    main()
