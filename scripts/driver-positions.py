#!/usr/bin/env python3
"""Subscribes to the stylus driver and prints the pen positions it sends.

    scripts/driver-positions.py [--port 7802] [--format 1] [--count N]

Format 1 gives raw device units, 3 screen pixels once the driver is
calibrated. Each position prints as "x y code" (code: 1 left, 2 right,
4 middle, 8 hover or palette; 0 on pen up and plain moves); status records
print as "status connected=..". Standard library only.
"""
import argparse
import socket
import struct
import sys

CONTROL_SIZE = 260          # every record a client sends
EVENT_SIZE = 256            # position and status records (little-endian words)
COMMAND_SIZE = 260          # commands 14 and 15 (big-endian)
DIAGNOSTICS_SIZE = 24       # the diagnostics reply (big-endian)
ORVIX_COMMAND_SUBSCRIBE = 4


def subscribe_record(fmt, name):
    # Word 0 the command, word 1 the format, from byte 8 the program name;
    # zero-filled to 260 bytes.
    record = struct.pack("<ii", ORVIX_COMMAND_SUBSCRIBE, fmt) + name.encode()[:250] + b"\0"
    return record.ljust(CONTROL_SIZE, b"\0")


def read_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise EOFError("the driver closed the connection")
        data += chunk
    return data


def record_size(first_word):
    # Records are framed by their first word: 0 to 4 little-endian start an
    # event record, otherwise big-endian 5 the diagnostics, 14 or 15 a command.
    if struct.unpack("<i", first_word)[0] in range(5):
        return EVENT_SIZE
    code = struct.unpack(">i", first_word)[0]
    if code == 5:
        return DIAGNOSTICS_SIZE
    if code in (14, 15):
        return COMMAND_SIZE
    raise ValueError("not a driver record: %r" % first_word)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=7802)
    parser.add_argument("--format", type=int, default=1)
    parser.add_argument("--count", type=int, default=0, help="stop after this many positions (0: never)")
    args = parser.parse_args()

    with socket.create_connection(("127.0.0.1", args.port)) as sock:
        sock.sendall(subscribe_record(args.format, "driver-positions"))
        positions = 0
        while args.count == 0 or positions < args.count:
            first = read_exactly(sock, 4)
            rest = read_exactly(sock, record_size(first) - 4)
            if len(rest) + 4 != EVENT_SIZE:
                print("record %d" % struct.unpack(">i", first)[0], flush=True)
                continue
            words = struct.unpack("<64i", first + rest)
            if words[0] == 0:
                print("%d %d %d" % (words[3], words[4], words[7]), flush=True)
                positions += 1
            elif words[0] == 1:
                print("status connected=%d palette=%d" % (words[1], words[4]), flush=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, EOFError, ValueError) as error:
        print("driver-positions: %s" % error, file=sys.stderr)
        sys.exit(1)
