#!/usr/bin/python3
"""Records what each layer of the real USB-MIDI stack calls the controller on dummy_hcd.0's port: the
USB product string, the host's ALSA card and sequencer client and port, amidi -l, and what
trellan-upgrade list makes of it. Appends one JSON object to the file given (one per line).

  real-midi-names.py OUT PRODUCT-STRING MODEL MODE TRELLAN-UPGRADE
"""
import json
import re
import subprocess
import sys


def host_card():
    """The host side's card of the gadget on dummy_hcd.0: number, id and name."""
    with open("/proc/asound/cards") as f:
        lines = f.read().splitlines()
    for first, second in zip(lines, lines[1:]):
        match = re.match(r"\s*(\d+) \[(.*?)\s*\]: (\S+) - (.*)$", first)
        if match and "usb-dummy_hcd.0-1" in second:
            return int(match.group(1)), match.group(2), match.group(4)
    raise SystemExit("no card of dummy_hcd.0's gadget")


def sequencer_names(card):
    """The card's sequencer client (number 16 + 4 x card) and its first port."""
    with open("/proc/asound/seq/clients") as f:
        text = f.read()
    client = re.search(r'^Client\s+%d : "(.*)" ' % (16 + 4 * card), text, re.M)
    port = re.search(r'^Client\s+%d : .*\n  Port\s+0 : "(.*)" ' % (16 + 4 * card), text, re.M)
    if not client or not port:
        raise SystemExit("no sequencer client for card %d" % card)
    return client.group(1), port.group(1)


def amidi_name(card):
    out = subprocess.run(["amidi", "-l"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[1] == "hw:%d,0,0" % card:
            return fields[2]
    return None


def listed(program, port):
    report = json.loads(subprocess.run([program, "--json", "list"], capture_output=True, text=True).stdout)
    text = subprocess.run([program, "list"], capture_output=True, text=True).stdout
    entry = next((p for p in report["ports"] if p["name"] == port), None)
    line = next((l for l in text.splitlines() if l.startswith(port)), None)
    return entry, line


def main():
    out, product, model, mode, program = sys.argv[1:6]
    card, card_id, card_name = host_card()
    client, port = sequencer_names(card)
    entry, line = listed(program, port)
    record = {
        "usbProductString": product,
        "controllerModel": int(model),
        "controllerMode": mode,
        "alsaCardId": card_id,
        "alsaCardName": card_name,
        "sequencerClient": client,
        "sequencerPort": port,
        "amidi": amidi_name(card),
        "listName": entry["name"] if entry else None,
        "listModel": entry["model"] if entry else None,
        "listMode": entry["mode"] if entry else None,
        "listLine": line.rstrip() if line else None,
    }
    with open(out, "a") as f:
        f.write(json.dumps(record) + "\n")


if __name__ == "__main__":
    main()
