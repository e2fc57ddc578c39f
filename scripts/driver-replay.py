#!/usr/bin/env python3
"""Lets a packet file stand in for the receiver of a running driver.

    scripts/driver-replay.py [--port PORT] --screen WIDTHxHEIGHT FILE
    scripts/driver-replay.py [--port PORT] --receiver

The first form sends the driver a calibration that maps the board area
0..4000 by 0..3000 (where resources/replay/pen-trial.raw keeps its pen) onto
a screen of that size, then has it replay FILE, a plain file name in its
dump folder, and waits until the driver reports the replay connected. The
second form sets the connection back to the receiver. The port is --port,
else ORVIX_DRIVER_PORT (as for the driver, the wheel and penaligner), else
7802. Standard library only.
"""
import argparse
import os
import socket
import struct
import sys
import time

CONTROL_SIZE = 260
EVENT_SIZE = 256
SUBSCRIBE, CALIBRATION_DATA, SET_CONNECTION_TYPE = 4, 1, 9
CONNECTION_RECEIVER, CONNECTION_FILE = 1, 4
BOARD_WIDTH, BOARD_HEIGHT = 4000, 3000
# The nine calibration targets as fractions of the screen, in the driver's order.
TARGETS = [(0.1, 0.15), (0.1, 0.5), (0.1, 0.85), (0.5, 0.15), (0.5, 0.5), (0.5, 0.85),
           (0.9, 0.15), (0.9, 0.5), (0.9, 0.85)]


def control(words, text=b"", text_at=8):
    # Little-endian words from byte 0, an optional zero-ended text, zero-filled.
    record = bytearray(CONTROL_SIZE)
    struct.pack_into("<%di" % len(words), record, 0, *words)
    if text:
        record[text_at:text_at + len(text)] = text
    return bytes(record)


def calibration(width, height):
    # The board point for each target lies at the target's fraction of the
    # board area: the driver then maps that area linearly onto the screen.
    words = [CALIBRATION_DATA]
    for fx, fy in TARGETS:
        words += [round(fx * BOARD_WIDTH), round(fy * BOARD_HEIGHT)]
    return control(words + [width, height])


def wait_for_status(sock, timeout_s, connection=None):
    # Status records (word 0 = 1) carry the connection in word 1; without a
    # connection to wait for, any status record will do.
    deadline = time.monotonic() + timeout_s
    buffer = b""
    while time.monotonic() < deadline:
        sock.settimeout(max(0.1, deadline - time.monotonic()))
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            break
        if not chunk:
            break
        buffer += chunk
        while len(buffer) >= 4:
            first = struct.unpack("<i", buffer[:4])[0]
            if first not in range(5):
                code = struct.unpack(">i", buffer[:4])[0]
                size = 24 if code == 5 else CONTROL_SIZE
            else:
                size = EVENT_SIZE
            if len(buffer) < size:
                break
            record, buffer = buffer[:size], buffer[size:]
            if size == EVENT_SIZE:
                words = struct.unpack("<64i", record)
                if words[0] == 1 and (connection is None or words[1] == connection):
                    return True
    return False


DEFAULT_PORT = 7802


def default_port():
    # The variable the driver itself reads; a value that is no client's port
    # leaves the default.
    text = os.environ.get("ORVIX_DRIVER_PORT", "")
    try:
        port = int(text)
    except ValueError:
        return DEFAULT_PORT
    return port if 0 < port <= 65535 else DEFAULT_PORT


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=default_port())
    parser.add_argument("--screen", help="the screen size, WIDTHxHEIGHT (xdpyinfo | grep dimensions)")
    parser.add_argument("--receiver", action="store_true", help="back to the receiver")
    parser.add_argument("file", nargs="?", help="a plain file name in the driver's dump folder")
    args = parser.parse_args()
    if not args.receiver and (not args.file or not args.screen):
        parser.error("give --screen and a file name, or --receiver")

    try:
        sock = socket.create_connection(("127.0.0.1", args.port), timeout=10)
    except OSError as error:
        print("driver-replay: no driver answers on 127.0.0.1 port %d (%s): is Orvix_Viroze_Driver running, "
              "and on that port (ORVIX_DRIVER_PORT)?" % (args.port, error.strerror or error), file=sys.stderr)
        return 1
    with sock:
        sock.sendall(control([SUBSCRIBE, 0], b"driver-replay"))
        if args.receiver:
            # The driver refuses a client that has closed before it was
            # checked, and its requests with it: wait for the answer to the
            # subscription, then for the replay to be let go.
            if not wait_for_status(sock, 10):
                print("the driver did not answer", file=sys.stderr)
                return 1
            sock.sendall(control([SET_CONNECTION_TYPE, CONNECTION_RECEIVER]))
            if not wait_for_status(sock, 30, connection=0):
                print("the driver did not report the replay disconnected", file=sys.stderr)
                return 1
            print("back to the receiver")
            return 0
        try:
            width, height = (int(v) for v in args.screen.lower().split("x"))
        except ValueError:
            parser.error("--screen takes WIDTHxHEIGHT, for example 1920x1080")
        sock.sendall(calibration(width, height))
        sock.sendall(control([SET_CONNECTION_TYPE, CONNECTION_FILE], args.file.encode()))
        if not wait_for_status(sock, 30, connection=1):
            print("the driver did not report the replay connected: is %s in its dump folder?" % args.file,
                  file=sys.stderr)
            return 1
        print("replaying %s" % args.file)
    return 0


if __name__ == "__main__":
    sys.exit(main())
