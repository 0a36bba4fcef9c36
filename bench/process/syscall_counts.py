#!/usr/bin/env python3
"""System calls per echoed key and per pasted byte, counted with strace -c.

The door runs on the example persona with a remote caller on a socket pair (--line fd:3, no
local screen). After the greeting strace is attached to it (and detached before the hang-up),
so only the work of the keys or the paste is counted.
  key:   KEYS letters, each after a pause of 5 ms and once the one before has been echoed;
         the same with cat(1) on the same kind of socket pair.
  paste: DOOR.SYS at 57600 bit/s, typing speed 0; BYTES of words and blanks sent at once
         while the echo is read, until as many bytes have come back.
  pty:   the same KEYS letters with the caller on a pseudo-terminal as the door's standard
         input and output (--line stdio), against cat(1) on one.
Usage: syscall_counts.py PATH/TO/velora [KEYS] [BYTES]
"""
import os, pty, select, shutil, signal, socket, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
COLOUR = b"\x1b[0;1;37m"


def prepare(directory, paste):
    for name in (n for n in os.listdir(EXAMPLES) if os.path.isfile(os.path.join(EXAMPLES, n))):  # files, not systemd/
        shutil.copy(os.path.join(EXAMPLES, name), directory)
    drop = os.path.join(directory, "DOOR.SYS")
    rows = open(drop, "rb").read().replace(b"\r\n", b"\n").split(b"\n")
    rows[0], rows[19] = b"COM1:", b"GR"
    if paste:
        rows[1] = b"57600"
    open(drop, "wb").write(b"\r\n".join(rows))
    if paste:
        cfg = os.path.join(directory, "velora.cfg")
        lines = open(cfg, "rb").read().split(b"\n")
        lines[10] = b"0" + (b"\r" if lines[10].endswith(b"\r") else b"")
        open(cfg, "wb").write(b"\n".join(lines))


def spawn(argv, cwd, fd_targets):
    pair = socket.socketpair()
    # Both ends above the targets, so that putting the child's end on them closes neither.
    mine = socket.socket(fileno=os.dup2(pair[0].fileno(), 20))
    theirs = socket.socket(fileno=os.dup2(pair[1].fileno(), 21))
    pair[0].close()
    pair[1].close()
    saved = {fd: os.dup(fd) for fd in fd_targets if fd <= 2}
    for fd in fd_targets:
        os.dup2(theirs.fileno(), fd, inheritable=True)
    child = subprocess.Popen(argv, cwd=cwd, pass_fds=[fd for fd in fd_targets if fd > 2],
                             stdin=None if 0 in fd_targets else subprocess.DEVNULL,
                             stdout=None if 1 in fd_targets else subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    for fd in fd_targets:
        if fd > 2:
            os.close(fd)
    for fd, copy in saved.items():
        os.dup2(copy, fd)
        os.close(copy)
    theirs.close()
    return child, mine


class PtyEnd:
    """The caller's end of a pseudo-terminal, with the calls the benchmark makes of a socket."""

    def __init__(self, master):
        self.master = master

    def recv(self, size):
        return os.read(self.master, size)

    def send(self, data):
        return os.write(self.master, data)

    def setblocking(self, _):
        pass

    def close(self):
        os.close(self.master)


def spawn_on_pty(argv, cwd):
    master, slave = pty.openpty()
    child = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    os.close(slave)
    return child, PtyEnd(master)


def attach(pid, out):
    tracer = subprocess.Popen(["strace", "-c", "-f", "-o", out, "-p", str(pid)], stderr=subprocess.DEVNULL)
    time.sleep(0.5)   # strace is attached by then
    return tracer


def counts(out):
    total, calls = 0, {}
    for row in open(out):
        parts = row.split()
        if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
            calls[parts[-1]] = int(parts[3])
            total += int(parts[3])
    return total, calls


def keys(child, mine, n):
    mine.setblocking(True)
    for i in range(n):
        time.sleep(0.005)
        mine.send(bytes([97 + i % 26]))
        mine.recv(100)


def paste(mine, size):
    text = b"".join(b"word%d " % i for i in range(size))[:size]
    mine.setblocking(False)
    sent = got = 0
    start = time.time()
    while got < size and time.time() - start < 120:
        if sent < size:
            try:
                sent += mine.send(text[sent:])
            except BlockingIOError:
                pass
        ready, _, _ = select.select([mine], [], [], 0.05)
        if ready:
            got += len(mine.recv(65536))
    return got


def run(argv, directory, targets, what, amount, greeting):
    child, mine = spawn_on_pty(argv, directory) if targets is None else spawn(argv, directory, targets)
    if greeting:
        received = b""
        while COLOUR not in received:
            received += mine.recv(65536)
        time.sleep(0.3)
    out = os.path.join(directory, "strace.txt")
    tracer = attach(child.pid, out)
    if what == "key":
        keys(child, mine, amount)
    else:
        paste(mine, amount)
    time.sleep(0.2)
    tracer.send_signal(signal.SIGINT)
    tracer.wait()
    mine.close()
    child.send_signal(signal.SIGHUP)
    child.wait(timeout=30)
    return counts(out)


def show(name, total, calls, per, unit):
    top = ", ".join(f"{k} {v}" for k, v in sorted(calls.items(), key=lambda kv: -kv[1])[:6])
    print(f"{name}: {total} calls, {total / per:.2f} per {unit} ({top})")


def main():
    velora = os.path.abspath(sys.argv[1])
    n_keys = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    n_bytes = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
    door = [velora, "--line", "fd:3", "--console", "none", "velora.cfg"]
    for what, amount, unit in (("key", n_keys, "key"), ("paste", n_bytes, "pasted byte")):
        with tempfile.TemporaryDirectory() as directory:
            prepare(directory, what == "paste")
            total, calls = run(door, directory, [3], what, amount, True)
            show(f"velora, {what}", total, calls, amount, unit)
        if what == "key":
            with tempfile.TemporaryDirectory() as directory:
                total, calls = run(["cat"], directory, [0, 1], what, amount, False)
                show("cat(1), key", total, calls, amount, unit)
    with tempfile.TemporaryDirectory() as directory:
        prepare(directory, False)
        stdio = [velora, "--line", "stdio", "--console", "none", "velora.cfg"]
        total, calls = run(stdio, directory, None, "key", n_keys, True)
        show("velora, key, pseudo-terminal", total, calls, n_keys, "key")
    with tempfile.TemporaryDirectory() as directory:
        child, mine = spawn_on_pty(["sh", "-c", "stty raw -echo; exec cat"], directory)
        time.sleep(0.3)
        out = os.path.join(directory, "strace.txt")
        tracer = attach(child.pid, out)
        keys(child, mine, n_keys)
        time.sleep(0.2)
        tracer.send_signal(signal.SIGINT)
        tracer.wait()
        child.kill()
        child.wait()
        mine.close()
        total, calls = counts(out)
        show("cat(1), key, pseudo-terminal", total, calls, n_keys, "key")


main()
