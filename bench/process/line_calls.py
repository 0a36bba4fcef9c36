#!/usr/bin/env python3
"""System calls of a 5-second session on each serial interface, counted with strace -c -f.

The door runs on the example persona with a remote caller on a socket pair (--line fd:3, no
local screen); the caller sends one line after the greeting, waits, and hangs up after 5 s.
Usage: line_calls.py PATH/TO/velora [SECONDS]
"""
import os, shutil, socket, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
INTERFACES = ["STANDARD", "DIGIBOARD", "INT14"]
LINE_CALLS = ("recvfrom", "read", "ppoll", "poll")


def prepare(directory, interface):
    for name in (n for n in os.listdir(EXAMPLES) if os.path.isfile(os.path.join(EXAMPLES, n))):  # files, not systemd/
        shutil.copy(os.path.join(EXAMPLES, name), directory)
    cfg = os.path.join(directory, "velora.cfg")
    lines = open(cfg, "rb").read().split(b"\n")
    lines[0] = directory.encode()                       # the drop file is here
    lines[4] = interface.encode() + (b"\r" if lines[4].endswith(b"\r") else b"")
    open(cfg, "wb").write(b"\n".join(lines))
    drop = os.path.join(directory, "DOOR.SYS")
    rows = open(drop, "rb").read().replace(b"\r\n", b"\n").split(b"\n")
    rows[0], rows[19] = b"COM1:", b"GR"
    open(drop, "wb").write(b"\r\n".join(rows))


def run(velora, interface, seconds):
    with tempfile.TemporaryDirectory() as directory:
        prepare(directory, interface)
        pair = socket.socketpair()
        # Both ends above 3, so that putting the door's end on 3 closes neither.
        mine = socket.socket(fileno=os.dup2(pair[0].fileno(), 20))
        theirs = socket.socket(fileno=os.dup2(pair[1].fileno(), 21))
        pair[0].close()
        pair[1].close()
        out = os.path.join(directory, "strace.txt")
        os.dup2(theirs.fileno(), 3, inheritable=True)
        child = subprocess.Popen(["strace", "-c", "-f", "-o", out, velora, "--line", "fd:3",
                                  "--console", "none", "velora.cfg"], cwd=directory, pass_fds=(3,),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(3)
        theirs.close()
        time.sleep(1)
        mine.sendall(b"hello there\r")
        time.sleep(seconds - 1)
        mine.close()
        child.wait(timeout=30)
        counts = {}
        for row in open(out):
            parts = row.split()
            if len(parts) >= 5 and parts[-1] in LINE_CALLS:
                counts[parts[-1]] = int(parts[3])
        return counts


def main():
    velora = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5
    for interface in INTERFACES:
        counts = run(velora, interface, seconds)
        print(interface, " ".join(f"{k}={counts.get(k, 0)}" for k in LINE_CALLS))


main()
