#!/usr/bin/python3
"""Checks what torvix-usb-controller reported against what a case of scripts/test-real-midi.sh expects.

  real-midi-check.py REPORT --untouched
      the controller received no message at all
  real-midi-check.py REPORT --sessions full|N|N![,...] [--image FILE] [--mode MODE]
      the packets it accepted are, session after session, connect, erase, the write blocks 0, 1, ... in
      order (N of them for a session cut short, N then reset for "N!", all of the image's then reset for
      "full"); no packet
      was rejected and no other message reached the bootloader; with --image, the flash holds exactly
      that image, the rest erased

Prints what is wrong, one line each, and exits 1; prints nothing and exits 0 when all holds.
"""
import argparse
import hashlib
import json
import sys

FLASH_SIZE = 0x10000
BLOCK = 512
CONNECT, ERASE, WRITE, RESET = 0x7F, 0x00, 0x01, 0x02


def expected_packets(sessions, image_size):
    blocks = -(-image_size // BLOCK) if image_size is not None else None
    packets = []
    for session in sessions:
        packets += [(CONNECT, 0x00, 17), (ERASE, 0x70, 17)]
        whole = session == "full" or session.endswith("!")
        count = blocks if session == "full" else int(session.rstrip("!"))
        if count is None:
            raise SystemExit("a full session needs --image")
        packets += [(WRITE, block, 530) for block in range(count)]
        if whole:
            packets.append((RESET, 0x00, 17))
    return packets


def describe(packet):
    names = {CONNECT: "connect", ERASE: "erase", WRITE: "write", RESET: "reset"}
    return "%s %d (%d bytes)" % (names.get(packet[0], hex(packet[0])), packet[1], packet[2])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("report")
    parser.add_argument("--untouched", action="store_true")
    parser.add_argument("--sessions")
    parser.add_argument("--image")
    parser.add_argument("--mode")
    args = parser.parse_args()

    with open(args.report) as f:
        report = json.load(f)
    problems = []

    if args.untouched and report["messagesReceived"] != 0:
        problems.append("the controller received %d messages" % report["messagesReceived"])
    if report["rejections"]:
        problems.append("rejected packets: " + ", ".join(report["rejections"]))
    if report["ignoredMessages"]:
        problems.append("%d messages in upgrade mode that carry no packet byte" % report["ignoredMessages"])
    if args.mode and report["mode"] != args.mode:
        problems.append("the controller ended in mode %s, not %s" % (report["mode"], args.mode))

    image = None
    if args.image:
        with open(args.image, "rb") as f:
            image = f.read()
        flash = image + b"\xff" * (FLASH_SIZE - len(image))
        if hashlib.sha256(flash).hexdigest() != report["flashSha256"]:
            problems.append("the flash does not hold %s exactly" % args.image)

    if args.sessions:
        wanted = expected_packets(args.sessions.split(","), len(image) if image is not None else None)
        got = [(p["command"], p["parameter"], p["size"]) for p in report["packets"]]
        if got != wanted:
            first = next((i for i, (a, b) in enumerate(zip(got, wanted)) if a != b), min(len(got), len(wanted)))
            problems.append(
                "packets differ from packet %d on: got %s, wanted %s (%d packets, %d wanted)"
                % (first, describe(got[first]) if first < len(got) else "nothing",
                   describe(wanted[first]) if first < len(wanted) else "nothing", len(got), len(wanted)))
    elif not args.untouched and report["packets"]:
        problems.append("%d packets accepted" % len(report["packets"]))

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
