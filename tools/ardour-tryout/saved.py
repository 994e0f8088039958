#!/usr/bin/env python3
"""The edits the plug-in itself held in the states Ardour saved (what it plays, whatever Ardour's
own controls show): a VST3's state is the chunk in the snapshot's file, an LV2's the state.ttl of
the folder that file names. Prints each edit that differs; exit status 1 when any does or a state
is missing.
   saved.py <session folder> <file of "snapshot ID value" lines>
   saved.py --value <session folder> <snapshot> <ID>     prints the one parameter's saved value"""
import base64, os, re, sys
from lv2state import parameters as lv2_parameters

def saved_parameters(session, snapshot):
    text = open(os.path.join(session, snapshot + ".ardour")).read()
    node = re.search(r'<Processor id="(\d+)" [^>]*name="Selvane"[^>]*type="(\w+)".*?</Processor>', text, re.S)
    if not node:
        raise SystemExit("no Selvane in %s" % snapshot)
    if node.group(2) == "lv2":
        folder = re.search(r'state-dir="([^"]+)"', node.group(0)).group(1)
        return lv2_parameters(os.path.join(session, "plugins", node.group(1), folder, "state.ttl"))
    chunk = re.search(r'<chunk>([^<]*)</chunk>', node.group(0)).group(1)
    return dict(re.findall(rb'<PARAM id="([^"]+)" value="([^"]*)"', base64.b64decode(chunk)))

if len(sys.argv) > 1 and sys.argv[1] == "--value":
    print(saved_parameters(sys.argv[2], sys.argv[3])[sys.argv[4].encode()].decode())
    sys.exit(0)

states, compared, differ = {}, 0, 0
for line in open(sys.argv[2]):
    snapshot, key, expected = line.split()
    if snapshot not in states:
        states[snapshot] = saved_parameters(sys.argv[1], snapshot)
    held = states[snapshot].get(key.encode())
    compared += 1
    if held is None or abs(float(held) - float(expected)) > 1e-4 * (1 + abs(float(expected))):
        differ += 1
        print("%s: %s edited to %s, the plug-in saved %s" % (snapshot, key, expected, held.decode() if held else "nothing"))
print("%d edits in %d saves compared with the plug-in's own state, %d differ" % (compared, len(states), differ))
sys.exit(1 if differ else 0)
