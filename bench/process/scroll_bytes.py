#!/usr/bin/env python3
"""Bytes per character shown on the local screen and on an attached operator's terminal over a
conversation that fills the conversation area and scrolls.

The door runs on the example persona (typing speed 300) with the caller on a socket pair
(--line fd:3), its local screen a pseudo-terminal of 80 x 25 held here (--console PATH) and
--operator; `velora attach` runs on a second pseudo-terminal of 80 x 25. The caller says
ANSWERS lines (each followed by two Enters) and waits for each answer to end (the caller's
colour after the persona's). Counted from the greeting's end to the last answer's end: the
bytes each terminal got, and the characters shown, the printable bytes the caller got (its
echo and the persona's typing: the same characters appear on both screens). The reference is
the caller's own byte stream, which is what a plain terminal showing the conversation needs.

    bench/process/scroll_bytes.py BUILD/velora [ANSWERS]

Measures, never fails."""
import os, pty, re, select, shutil, socket, subprocess, sys, tempfile, termios, fcntl, struct, time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
CALLER_COLOUR = b"\x1b[0;1;37m"
LINES = [b"i love you", b"what is your name", b"how are you", b"what time is it", b"i like pizza",
         b"do you dream", b"tell me a story about the sea", b"why"]


def sized_pty():
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return master, slave


class Counter:
    def __init__(self, fd):
        self.fd, self.total = fd, 0

    def drain(self):
        while True:
            ready, _, _ = select.select([self.fd], [], [], 0)
            if not ready:
                return
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.total += len(data)


def shown(data):
    return len(re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|[\x00-\x1f]", b"", data))


def main():
    velora = os.path.abspath(sys.argv[1])
    answers = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    work = tempfile.mkdtemp(prefix="velora-bench-scroll-")
    try:
        for name in (n for n in os.listdir(EXAMPLES) if os.path.isfile(os.path.join(EXAMPLES, n))):  # files, not systemd/
            shutil.copy(os.path.join(EXAMPLES, name), work)
        drop = os.path.join(work, "DOOR.SYS")
        rows = open(drop, "rb").read().replace(b"\r\n", b"\n").split(b"\n")
        rows[0], rows[19] = b"COM1:", b"GR"
        open(drop, "wb").write(b"\r\n".join(rows))
        cfg = os.path.join(work, "velora.cfg")
        lines = open(cfg, "rb").read().split(b"\n")
        lines[10] = b"300" + (b"\r" if lines[10].endswith(b"\r") else b"")
        open(cfg, "wb").write(b"\n".join(lines))

        console_master, console_slave = sized_pty()
        mine, theirs = socket.socketpair()
        console_path = os.readlink(f"/proc/self/fd/{console_slave}")
        theirs_fd = theirs.fileno()
        door = subprocess.Popen([velora, "--line", "fd:3", "--console", console_path, "--operator", "op.sock",
                                 "velora.cfg"], cwd=work, pass_fds=[theirs_fd, 3],
                                preexec_fn=lambda: os.dup2(theirs_fd, 3, inheritable=True),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        theirs.close()
        local = Counter(console_master)

        def caller_until(text, limit=30.0):
            got = b""
            deadline = time.monotonic() + limit
            while text not in got and time.monotonic() < deadline:
                local.drain()
                if attached is not None:
                    attached.drain()
                ready, _, _ = select.select([mine], [], [], 0.05)
                if ready:
                    data = mine.recv(65536)
                    if not data:
                        break
                    got += data
            return got

        attached = None
        caller_until(CALLER_COLOUR)
        attach_master, attach_slave = sized_pty()
        client = subprocess.Popen([velora, "attach", "op.sock"], cwd=work, stdin=attach_slave,
                                  stdout=attach_slave, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(attach_slave)
        attached = Counter(attach_master)
        time.sleep(1.0)
        local.drain()
        attached.drain()
        local.total = attached.total = 0
        characters = caller_bytes = 0
        for n in range(answers):
            line = LINES[n % len(LINES)]
            mine.send(line + b"\r\r")
            got = caller_until(b"\x1b[0;1;32m")   # the persona's colour: the answer begins
            got += caller_until(CALLER_COLOUR)     # and ends with the caller's
            characters += shown(got)
            caller_bytes += len(got)
        time.sleep(0.3)
        local.drain()
        attached.drain()
        print(f"{answers} answers, {characters} characters shown: local screen {local.total} bytes "
              f"({local.total / characters:.2f} per character), attached terminal {attached.total} bytes "
              f"({attached.total / characters:.2f} per character); the caller's own stream {caller_bytes} bytes "
              f"({caller_bytes / characters:.2f} per character)")
        os.kill(client.pid, 9)
        client.wait()
        mine.close()
        door.send_signal(1)
        door.wait(timeout=30)
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
