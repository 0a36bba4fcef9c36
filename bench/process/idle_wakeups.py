#!/usr/bin/env python3
"""An idle door's wake-ups and system calls over a minute, counted with strace -c.

The door runs on the example persona with a remote caller on a socket pair (--line fd:3, no
local screen) and typing speed 0 (no nudges), so after the greeting it only idles. strace is
attached after the greeting for SECONDS (60) and counts every system call; each wait is one
ppoll, so the ppoll count is the door's wake-ups. The floor is a bare loop that waits on the
same kind of socket in one poll a second and does nothing else, counted the same way.
Prints ROW lines for bench/run-all.sh.
Usage: idle_wakeups.py PATH/TO/velora [SECONDS]
"""
import os, shutil, signal, socket, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
COLOUR = b"\x1b[0;1;37m"
FLOOR = ("import select\n"
         "p = select.poll()\n"
         "p.register(3, select.POLLIN)\n"
         "while True:\n"
         "    if p.poll(1000):\n"
         "        break\n")


def prepare(directory):
    for name in (n for n in os.listdir(EXAMPLES) if os.path.isfile(os.path.join(EXAMPLES, n))):  # files, not systemd/
        shutil.copy(os.path.join(EXAMPLES, name), directory)
    drop = os.path.join(directory, "DOOR.SYS")
    rows = open(drop, "rb").read().replace(b"\r\n", b"\n").split(b"\n")
    rows[0], rows[19] = b"COM1:", b"GR"
    open(drop, "wb").write(b"\r\n".join(rows))
    cfg = os.path.join(directory, "velora.cfg")
    lines = open(cfg, "rb").read().split(b"\n")
    lines[10] = b"0" + (b"\r" if lines[10].endswith(b"\r") else b"")
    open(cfg, "wb").write(b"\n".join(lines))


def spawn(argv, cwd):
    pair = socket.socketpair()
    # Both ends above 3, so that putting the child's end there closes neither.
    mine = socket.socket(fileno=os.dup2(pair[0].fileno(), 20))
    theirs = socket.socket(fileno=os.dup2(pair[1].fileno(), 21))
    pair[0].close()
    pair[1].close()
    os.dup2(theirs.fileno(), 3, inheritable=True)
    child = subprocess.Popen(argv, cwd=cwd, pass_fds=[3], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(3)
    theirs.close()
    return child, mine


def counts(out):
    calls = {}
    for row in open(out):
        parts = row.split()
        if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
            calls[parts[-1]] = int(parts[3])
    return calls


def watch(argv, directory, seconds, greeting):
    child, mine = spawn(argv, directory)
    if greeting:
        received = b""
        while COLOUR not in received:
            received += mine.recv(65536)
    time.sleep(1.5)   # the greeting's last pause and the first idle second are over
    out = os.path.join(directory, "strace.txt")
    tracer = subprocess.Popen(["strace", "-c", "-f", "-o", out, "-p", str(child.pid)],
                              stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait()
    mine.close()
    if greeting:
        child.send_signal(signal.SIGHUP)
    child.wait(timeout=30)
    return counts(out)


# What counts as a wake-up: the door waits only in ppoll (its poll calls, if any, look without
# waiting); the floor waits in poll, and the one strace interrupted is resumed as restart_syscall.
def show(name, calls, seconds, waits):
    total = sum(calls.values())
    top = ", ".join(f"{k} {v}" for k, v in sorted(calls.items(), key=lambda kv: -kv[1])[:6])
    print(f"{name}: {total} calls in {seconds} s ({top})")
    return sum(calls.get(call, 0) for call in waits), total


def main():
    velora = os.path.abspath(sys.argv[1])
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    if shutil.which("strace") is None:
        print("ROW|Idle door wake-ups (strace)|-|strace is not installed|skipped")
        return
    with tempfile.TemporaryDirectory() as directory:
        prepare(directory)
        door = show("velora", watch([velora, "--line", "fd:3", "--console", "none", "velora.cfg"],
                                    directory, seconds, True), seconds, ["ppoll"])
    with tempfile.TemporaryDirectory() as directory:
        floor = show("floor", watch([sys.executable, "-c", FLOOR], directory, seconds, False), seconds,
                     ["poll", "restart_syscall"])
    minute = 60.0 / seconds
    print(f"ROW|Idle door wake-ups (ppoll calls), silent caller|-|"
          f"{door[0] * minute:.0f} a minute; floor (one poll a second) {floor[0] * minute:.0f}|info")
    print(f"ROW|Idle door system calls, silent caller|-|"
          f"{door[1] * minute:.0f} a minute; floor {floor[1] * minute:.0f}|info")


if __name__ == "__main__":
    main()
