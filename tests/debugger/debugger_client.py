#!/usr/bin/env python3
"""A remote-debugger client of our own, for the tests: it logs in over
loopback, asks for the status twice and for the game structure, parses every
reply whole and prints what it read as one JSON object.

Usage: debugger_client.py PORT
"""
import json
import socket
import struct
import sys

MAGIC = 0xBE11C0DE
TAGS = ["VER_", "CODE", "OBJ_", "SCRT", "FUNC", "CCOD", "TMLN"]


class Reader:
    def __init__(self, data, at=0):
        self.data = data
        self.at = at

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("read of %d bytes past the end at %d of %d" % (n, self.at, len(self.data)))
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def s32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def string(self):
        n = self.u32()
        b = self.take(n)
        if n == 0 or b[-1] != 0:
            raise ValueError("string without its zero at %d" % self.at)
        return b[:-1].decode("utf-8", "replace")

    def block(self):
        n = self.u32()
        b = self.take(n)
        self.take((4 - n % 4) % 4)
        return b

    def tag(self):
        return self.take(4).decode("ascii")


def receive(sock, n):
    out = b""
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise ConnectionError("the runner closed the connection")
        out += chunk
    return out


def request(sock, command, payload=b""):
    sock.sendall(struct.pack("<IIII", MAGIC, 44, 16 + len(payload), command) + payload)
    head = receive(sock, 12)
    magic, length, answered = struct.unpack("<III", head)
    if magic != MAGIC or answered != command or length < 12:
        raise ValueError("bad reply head %x %d %d" % (magic, length, answered))
    return Reader(head + receive(sock, length - 12), 12)


def status(sock, echo):
    r = request(sock, 1, struct.pack("<Ii", echo, 0))
    out = {
        "paused": r.u32(),
        "echo": r.u32(),
        "average": r.s32(),
        "memory": r.u32(),
        "zero": r.u64(),
        "capture": r.string(),
    }
    # The profiler block: its frame count, nothing more while it has none.
    out["profilerFrames"] = r.s32()
    out["leftOver"] = len(r.data) - r.at
    return out


def game_structure(sock):
    r = request(sock, 2)
    out = {"wireTags": [], "codes": [], "objects": [], "scripts": [], "rooms": [], "timeLines": []}

    def tag(name):
        t = r.tag()
        out["wireTags"].append(t)
        if t != name[::-1]:
            raise ValueError("tag %r where %r belongs" % (t, name[::-1]))

    tag("VER_")
    out["version"] = r.u32()
    out["os"] = r.u32()
    tag("CODE")
    for _ in range(r.u32()):
        index = r.u32()
        name = r.string()
        out["codes"].append({"index": index, "name": name, "bytes": len(r.block())})
    tag("OBJ_")
    for _ in range(r.u32()):
        o = {"index": r.u32(), "flags": r.u32(), "sprite": r.s32(), "mask": r.s32(), "depth": r.s32(),
             "parent": r.s32(), "name": r.string(), "events": []}
        for event_type in range(11):
            for _ in range(r.u32()):
                o["events"].append({"type": event_type, "number": r.u32(), "code": r.u32(), "address": r.u64(),
                                    "name": r.string()})
        out["objects"].append(o)
    tag("SCRT")
    for _ in range(r.u32()):
        index = r.s32()
        address = r.u64() if index >= 0 else None
        out["scripts"].append({"code": index, "address": address, "name": r.string()})
    tag("FUNC")
    out["functionCount"] = len([r.string() for _ in range(r.u32())])
    out["builtinVariables"] = [r.string() for _ in range(r.u32())]
    out["globals"] = [[r.s32(), r.string()] for _ in range(r.u32())]
    out["instanceVariables"] = [[r.s32(), r.string()] for _ in range(r.u32())]
    out["codeLocals"] = []
    for _ in range(r.u32()):
        name = r.string()
        out["codeLocals"].append([name, [[r.s32(), r.string()] for _ in range(r.u32())]])
    r.u64()
    out["strings"] = [r.string() for _ in range(r.u32())]
    tag("CCOD")
    for _ in range(r.u32()):
        room = {"name": r.string()}
        code = r.u32()
        room["code"] = code
        room["address"] = r.u64() if code != 0xFFFFFFFF else None
        room["instances"] = [{"code": r.u32(), "address": r.u64(), "name": r.string(), "object": r.u32()}
                             for _ in range(r.u32())]
        out["rooms"].append(room)
    tag("TMLN")
    for _ in range(r.u32()):
        name = r.string()
        moments = [{"step": r.u32(), "code": r.u32(), "address": r.u64()} for _ in range(r.u32())]
        out["timeLines"].append({"name": name, "moments": moments})
    out["leftOver"] = len(r.data) - r.at
    return out


def main():
    port = int(sys.argv[1])
    sock = socket.create_connection(("127.0.0.1", port), timeout=30)
    greeting = receive(sock, 18)
    sock.sendall(struct.pack("<IIII", 0x51524231, 0x0B1EC7ED, 16, 0))
    confirmation = struct.unpack("<III", receive(sock, 12))
    result = {
        "greeting": greeting[:-1].decode("ascii"),
        "confirmation": list(confirmation),
        "status": [status(sock, 0x1234), status(sock, 0x5678)],
        "game": game_structure(sock),
    }
    sock.close()
    print(json.dumps(result))


if __name__ == "__main__":
    main()
