#!/usr/bin/env python3
"""F8 with a caller who reads nothing: seconds from the key to the door's end.

The example persona at typing speed 0, its caller on a socket pair with the smallest buffers
(--line fd:3), its console a pseudo-terminal this script holds. After the greeting the caller
types 32 kB and reads none of the echo, so the door's sends wait on it; a second later F8 is
typed on the console. The door must let the caller go within its stall limit (10 s after the
first send that had to wait).
Usage: f8_stall.py PATH/TO/velora [RUNS]
"""
import fcntl, os, pty, select, shutil, socket, struct, subprocess, sys, tempfile, termios, time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")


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


def drain(fd, seconds):
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                os.read(fd, 65536)
            except OSError:   # no slave side open for a moment
                time.sleep(0.01)


def once(velora):
    with tempfile.TemporaryDirectory() as directory:
        prepare(directory)
        master0, slave0 = pty.openpty()
        master, slave = os.dup2(master0, 30), os.dup2(slave0, 31)
        os.close(master0)
        os.close(slave0)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        a, b = socket.socketpair()
        b.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1)
        a.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1)
        mine = socket.socket(fileno=os.dup2(a.fileno(), 20))
        theirs = socket.socket(fileno=os.dup2(b.fileno(), 21))
        a.close()
        b.close()
        os.dup2(theirs.fileno(), 3, inheritable=True)
        door = subprocess.Popen([velora, "--line", "fd:3", "--console", os.ttyname(slave), "velora.cfg"],
                                cwd=directory, pass_fds=(3,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(3)
        theirs.close()
        os.close(slave)
        received = b""
        while b"\x1b[0;1;37m" not in received:
            ready, _, _ = select.select([mine, master], [], [], 1)
            if mine in ready:
                received += mine.recv(65536)
            if master in ready:
                drain(master, 0)
        mine.setblocking(False)
        for _ in range(128):
            try:
                mine.send(b"a" * 256)
            except BlockingIOError:
                break
        drain(master, 1)
        os.write(master, b"\x1b[19~")   # F8
        pressed = time.time()
        while door.poll() is None and time.time() - pressed < 60:
            drain(master, 0.1)
        seconds = time.time() - pressed
        if door.poll() is None:
            door.kill()
        door.wait()
        mine.close()
        os.close(master)
        return seconds, door.returncode


def main():
    velora = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    for run in range(runs):
        seconds, code = once(velora)
        print(f"run {run + 1}: the door ended {seconds:.2f} s after F8, exit code {code}")


main()
