#!/usr/bin/env python3
"""Cost of the operator socket: an idle door with --operator and nobody attached, the door and
`velora attach` idle while attached, and the time from a key on the attached terminal to the
change on its screen (a letter typed in the operator's chat, F10; the clock runs from writing
the key to the attached pseudo-terminal until the letter has been read back from it).

    bench/process/attach_cost.py BUILD_DIR [SECONDS]

The door is the example's local session (--console none) with a typing speed of 0, so it
never nudges. Prints one line per figure; measures, never fails."""
import os, pty, select, shutil, statistics, subprocess, sys, tempfile, time

build = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
velora = os.path.join(os.path.abspath(build), "velora")
examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
ticks = os.sysconf("SC_CLK_TCK")

def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks

def wakeups(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("voluntary_ctxt_switches"):
            return int(line.split()[1])
    return 0

def idle_figures(pids):
    before = {p: (cpu_seconds(p), wakeups(p)) for p in pids}
    time.sleep(seconds)
    return {p: (100 * (cpu_seconds(p) - before[p][0]) / seconds, (wakeups(p) - before[p][1]) / seconds) for p in pids}

def start_door(directory, operator):
    arguments = [velora, "--console", "none"] + (["--operator", "op.sock"] if operator else []) + ["velora.cfg"]
    door = subprocess.Popen(arguments, cwd=directory, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)   # start-up and greeting
    return door

def read_until(fd, text, limit=10.0):
    return read_until_any(fd, [text], limit)

def read_until_any(fd, texts, limit=3.0):
    seen = b""
    deadline = time.monotonic() + limit
    while not any(t in seen for t in texts):
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            seen += os.read(fd, 65536)
    return True

def main():
    work = tempfile.mkdtemp(prefix="velora-bench-attach-")
    try:
        for name in (n for n in os.listdir(examples) if os.path.isfile(os.path.join(examples, n))):  # files, not systemd/
            shutil.copy(os.path.join(examples, name), work)
        config = open(os.path.join(work, "velora.cfg"), "rb").read()
        open(os.path.join(work, "velora.cfg"), "wb").write(config.replace(b"2500", b"0"))

        plain = start_door(work, False)
        cpu, wake = idle_figures([plain.pid])[plain.pid]
        print(f"idle door without --operator: {cpu:.3f} % of a core, {wake:.1f} wake-ups/s")
        plain.terminate(); plain.wait()

        door = start_door(work, True)
        cpu, wake = idle_figures([door.pid])[door.pid]
        print(f"idle door with --operator, nobody attached: {cpu:.3f} % of a core, {wake:.1f} wake-ups/s")

        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(work)
            os.execv(velora, [velora, "attach", "op.sock"])
        read_until(fd, "[End]=Keys".encode())
        figures = idle_figures([door.pid, pid])
        print(f"attached, idle: door {figures[door.pid][0]:.3f} % of a core ({figures[door.pid][1]:.1f} wake-ups/s), "
              f"velora attach {figures[pid][0]:.3f} % ({figures[pid][1]:.1f} wake-ups/s)")

        # In the operator's chat (F10) each letter typed is on the screen at once.
        os.write(fd, b"\x1b[21~")
        read_until(fd, b"Hi, This is")
        time.sleep(0.5)
        latencies = []
        for n in range(200):
            letter = b"qz"[n % 2:n % 2 + 1]
            started = time.monotonic()
            os.write(fd, letter)
            if not (read_until_any(fd, [b"H" + letter, b"m" + letter])):
                print("a letter did not come"); break
            latencies.append((time.monotonic() - started) * 1000)
            time.sleep(0.01)
        os.write(fd, b"\x1b")
        latencies.sort()
        print(f"key on the attached terminal to its screen: median {statistics.median(latencies):.2f} ms, "
              f"99th percentile {latencies[int(len(latencies) * 0.99) - 1]:.2f} ms ({len(latencies)} keys)")
        os.write(fd, b"\x1d")   # Ctrl-] detaches
        os.waitpid(pid, 0)
        door.terminate(); door.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)

main()
