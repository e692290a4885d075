#!/usr/bin/env python3
"""Runs the README's tour and the docs pages' marked blocks against a
simulated board of its own.

    readme_tour.py SOURCE_DIR BINARY_DIR

README.md and the pages docs/*.md mark the command blocks this runs with
HTML comments on the lines right before the block's opening fence (one
comment a line):

    <!-- tour: start -->         the run-sim line (README only; run with its options)
    <!-- tour: setup -->         run before every later block of its file
                                 (the README's: before every later block)
    <!-- tour -->                a block that must exit with status 0
    <!-- tour: expect TEXT -->   ... and whose output must contain TEXT
                                 (several such lines: every TEXT)

The README's blocks run first, then each page's in the order of their
names. The blocks run as they are written, with the default ports: the
test runs run-sim and the blocks in network and mount namespaces of their
own (root only, and only where unshare can make them; else it skips with
status 77), so the fixed ports and the mounts are its own, and in a folder
that looks like a checkout (the source's folders linked in, `build` the
binary folder, `run/root` a fresh root, the blocks' default AMB_ROOT).
Each block runs once, as a person pastes it, once the controller answers
and the board's start-up (the scan of its Modbus line) has ended: a block
that needs a service started after that (Redfish, BACnet, the cloud link,
the SNMP agent, the VNC view) waits for it itself, with a bound. A block runs in a process group of its own, which ends with it. The
whole run ends within TOTAL_S, well inside the test's time-out, stopping
the board too.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
TOTAL_S = 1080      # the whole run; the test's time-out is 1200 s
START_S = 240       # until the controller answers and its start-up has ended
BLOCK_S = 150       # one block, its own waits for a service included
MARK = re.compile(r"^<!-- tour(?::\s*(start|setup|expect\s+(.*?)))?\s*-->$")


class Block:
    def __init__(self, source, line, kind, expects, code):
        self.source, self.line, self.kind, self.expects, self.code = source, line, kind, expects, code

    def where(self):
        return "%s:%d" % (self.source, self.line)


def parse_blocks(text, source):
    """The marked blocks of `text` in their order."""
    lines = text.split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        m = MARK.match(lines[i].strip())
        if not m:
            i += 1
            continue
        first = i
        kinds, expects = set(), []
        while i < len(lines) and (m := MARK.match(lines[i].strip())):
            if m.group(2) is not None:
                expects.append(m.group(2))
            kinds.add(m.group(1) if m.group(1) in ("start", "setup") else "run")
            i += 1
        if len(kinds) != 1:
            raise SystemExit("%s:%d: the markers of one block mix start, setup and runs" % (source, first + 1))
        if i >= len(lines) or not lines[i].startswith("```"):
            raise SystemExit("%s:%d: marker not followed by a code block" % (source, first + 1))
        end = i + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        if end >= len(lines):
            raise SystemExit("%s:%d: code block not closed" % (source, i + 1))
        blocks.append(Block(source, i + 1, kinds.pop(), expects, "\n".join(lines[i + 1:end])))
        i = end + 1
    return blocks


def sources(source_dir):
    """(name, text) of README.md, then of each docs page by name."""
    names = ["README.md"]
    docs = os.path.join(source_dir, "docs")
    names += ["docs/" + n for n in sorted(os.listdir(docs)) if n.endswith(".md")]
    for name in names:
        with open(os.path.join(source_dir, name), encoding="utf-8") as f:
            yield name, f.read()


def vnc_listeners(port):
    """Local addresses of the TCP listeners on `port`."""
    out = subprocess.run(["ss", "-Hltn", "sport = :%d" % port], capture_output=True, text=True).stdout
    return [line.split()[3].rsplit(":", 1)[0] for line in out.splitlines() if line.strip()]


def api_answers(workdir, root):
    try:
        out = subprocess.run([os.path.join(workdir, "build", "amb_apicall"), "saHpiDomainInfoGet"],
                             env=dict(os.environ, AMB_ROOT=root), capture_output=True, text=True, timeout=10)
        return "result=0" in out.stdout + out.stderr
    except subprocess.TimeoutExpired:
        return False


def kill_group(pgid, sig):
    """Sends `sig` to the process group; False once the group is gone."""
    try:
        os.killpg(pgid, sig)
        return True
    except ProcessLookupError:
        return False


def end_group(pgid, grace):
    """SIGTERM to the group, SIGKILL to what is left of it after `grace` seconds."""
    if not kill_group(pgid, signal.SIGTERM):
        return
    until = time.monotonic() + grace
    while time.monotonic() < until:
        if not kill_group(pgid, 0):
            return
        time.sleep(0.1)
    kill_group(pgid, signal.SIGKILL)


def run_block(script, workdir, env, timeout):
    """Runs the block in a session of its own: (status, output). On time-out
    the block's whole process group is killed, not just its shell."""
    proc = subprocess.Popen(["bash", "-c", script], cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    try:
        output, _ = proc.communicate(timeout=timeout)
        status = proc.returncode
    except subprocess.TimeoutExpired:
        kill_group(proc.pid, signal.SIGKILL)
        try:
            output, _ = proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            # A process that left the group still holds the output open.
            proc.stdout.close()
            proc.wait()
            output = ""
        output = (output or "") + "\n[timed out after %.0f s]" % timeout
        status = -1
    # What the block left running in the background ends with it.
    kill_group(proc.pid, signal.SIGKILL)
    return status, output


def main():
    if os.geteuid() != 0:
        print("skipped: the simulated board's clients talk only to a controller running as root")
        sys.exit(SKIP)
    namespaces = ["unshare", "--net", "--mount", "--propagation", "private"]
    if sys.argv[1] != "--inside":
        # Network and mount namespaces of its own: run-sim's fixed ports are
        # free there, and the mounts it makes end with the test.
        try:
            usable = subprocess.run(namespaces + ["true"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=30).returncode == 0
        except (OSError, subprocess.TimeoutExpired):
            usable = False
        if not usable:
            print("skipped: unshare cannot make network and mount namespaces here")
            sys.exit(SKIP)
        os.execvp("unshare", namespaces + ["--", sys.executable, os.path.abspath(__file__), "--inside"] +
                  sys.argv[1:3])
    end_of_run = time.monotonic() + TOTAL_S
    source, binary = sys.argv[2], sys.argv[3]
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    files = [(name, parse_blocks(text, name)) for name, text in sources(source)]
    starts = [b for _, blocks in files for b in blocks if b.kind == "start"]
    if len(starts) != 1 or starts[0].source != "README.md":
        raise SystemExit("the README needs the one start block, found %d" % len(starts))
    words = starts[0].code.split()
    if words[:1] != ["./scripts/run-sim.sh"]:
        raise SystemExit("the start block does not run ./scripts/run-sim.sh: " + starts[0].code)
    options = words[1:]
    if any(o in ("--sandbox", "--wlan") for o in options):
        raise SystemExit("the start block names the sandbox, which the test does not run: " + starts[0].code)
    vnc = [o for o in options if o.startswith("--panel-vnc")]
    vnc_port = int(vnc[0].partition("=")[2] or 5900) if vnc else None
    # Each block to run with the setup before it: the README's setup blocks
    # hold for every later block, a page's for its own.
    runs = []
    common = []
    for name, blocks in files:
        setup = list(common)
        for b in blocks:
            if b.kind == "setup":
                setup.append(b.code)
                if name == "README.md":
                    common.append(b.code)
            elif b.kind == "run":
                runs.append((b, "\n".join(setup)))
    if not runs:
        raise SystemExit("no block is marked to run")

    workdir = tempfile.mkdtemp(prefix="readme-tour.")
    # As a checkout is: the broker, started as root, reads its files as
    # the user it drops to.
    os.chmod(workdir, 0o755)
    for name in os.listdir(source):
        if name in (".git", "run") or name.startswith("build"):
            continue
        os.symlink(os.path.join(source, name), os.path.join(workdir, name))
    os.symlink(binary, os.path.join(workdir, "build"))
    root = os.path.join(workdir, "run", "root")
    os.makedirs(root)
    env = dict(os.environ, RUN_SIM_NO_BUILD="1", BUILD_DIR="build")
    env.pop("AMB_ROOT", None)
    log_path = os.path.join(workdir, "run-sim.log")
    log = open(log_path, "w")
    sim = subprocess.Popen([os.path.join(workdir, "scripts", "run-sim.sh")] + options, cwd=workdir, env=env,
                           stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    failures = []
    try:
        began = time.monotonic()
        deadline = min(began + START_S, end_of_run)
        while not api_answers(workdir, root):
            if sim.poll() is not None or time.monotonic() > deadline:
                raise SystemExit("the simulated board did not start:\n" + open(log_path).read()[-4000:])
            time.sleep(0.5)
        print("=== the controller answers after %.1f s" % (time.monotonic() - began))
        # The board's start ends with the controller's scan of its Modbus
        # line; while it adds the devices it finds, the BACnet server takes
        # each in and answers nothing meanwhile (docs/bacnet.md). A reader
        # reaches the blocks later than that; so do the blocks here.
        while "ProbeAllAddresses: completed" not in open(log_path, errors="replace").read():
            if sim.poll() is not None or time.monotonic() > deadline:
                break
            time.sleep(1)
        print("=== the board's start-up ended after %.1f s" % (time.monotonic() - began))

        if vnc_port is not None:
            # The panel's VNC server has no password: it must listen on loopback only.
            while not vnc_listeners(vnc_port) and time.monotonic() < deadline:
                time.sleep(0.5)
            listeners = vnc_listeners(vnc_port)
            if not listeners or any(a not in ("127.0.0.1", "[::1]") for a in listeners):
                failures.append("the VNC server listens on %s, not on loopback alone" % listeners)

        block_env = {k: v for k, v in os.environ.items() if not k.startswith(("AMB_", "SNMP", "MIBS"))}
        block_env["AMB_ROOT"] = root
        for number, (block, setup) in enumerate(runs):
            began = time.monotonic()
            if began >= end_of_run:
                failures.append("the run's %d s were over before %d of the %d blocks ran; the first left: %s" % (
                    TOTAL_S, len(runs) - number, len(runs), block.where()))
                break
            status, output = run_block("set -eo pipefail\n" + setup + "\n" + block.code, workdir, block_env,
                                       min(BLOCK_S, end_of_run - began))
            missing = [e for e in block.expects if e not in output]
            print("=== %s, %.1f s\n%s\n--- output:\n%s" % (block.where(), time.monotonic() - began, block.code,
                                                      output[-3000:]))
            if status != 0 or missing:
                failures.append("%s: block failed (status %d%s):\n%s\n--- output:\n%s" % (
                    block.where(), status, "".join(", expected %r" % e for e in missing), block.code,
                    output[-3000:]))
    finally:
        # Ctrl-C, as a person stops it: run-sim's exit trap stops what it started.
        try:
            os.killpg(sim.pid, signal.SIGINT)
        except ProcessLookupError:
            pass
        try:
            sim.wait(timeout=60)
        except subprocess.TimeoutExpired:
            kill_group(sim.pid, signal.SIGKILL)
            sim.wait()
        # What run-sim started in the background shares its group: what is
        # left of it once run-sim has ended goes too.
        end_group(sim.pid, 10)
        ns = os.path.join(root, "bacnet-ns")
        if os.path.isdir(ns):
            subprocess.run([os.path.join(source, "sim", "bacnet_ns.sh"), "down", ns])
        log.close()
        if failures:
            print(open(log_path).read()[-4000:])
        shutil.rmtree(workdir, ignore_errors=True)
    if failures:
        print("\n\n".join(failures))
        sys.exit(1)
    print("%d blocks ran" % len(runs))


if __name__ == "__main__":
    main()
