#!/usr/bin/env python3
"""Runs the README's tour against a simulated board of its own.

    readme_tour.py SOURCE_DIR BINARY_DIR

The README marks the command blocks this runs with an HTML comment on the
line before the block's opening fence:

    <!-- tour: start -->      the run-sim line (its options are taken; the
                              test starts run-sim itself, on its own ports)
    <!-- tour: setup -->      run before every later block (exports)
    <!-- tour -->             a block that must exit with status 0
    <!-- tour: expect TEXT -->  ... and whose output must contain TEXT

The blocks show the default ports. The test runs them in a folder that looks
like a checkout (the source's folders linked in, `build` the binary folder,
`run/root` a fresh root), with run-sim moved to free ports, and rewrites the
default ports of each block to those. A block that fails is run again until
its deadline: a service may still be starting. Blocks without a marker
(BACnet as root, the VNC viewer) are not run.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

DEFAULT_PORTS = {"redfish": 4789, "https": 8443, "snmp": 1161}
MARK = re.compile(r"^<!-- tour(?::\s*(start|setup|expect\s+(.*?)))?\s*-->$")


def parse_blocks(text):
    """The marked blocks as (kind, expected text, code) in README order."""
    lines = text.split("\n")
    blocks = []
    for i, line in enumerate(lines):
        m = MARK.match(line.strip())
        if not m:
            continue
        if i + 1 >= len(lines) or not lines[i + 1].startswith("```"):
            raise SystemExit("marker on line %d is not followed by a code block" % (i + 1))
        end = i + 2
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        if end >= len(lines):
            raise SystemExit("code block after line %d is not closed" % (i + 1))
        kind = m.group(1) or "run"
        expect = None
        if kind.startswith("expect"):
            kind, expect = "run", m.group(2)
        blocks.append((kind, expect, "\n".join(lines[i + 2:end])))
    return blocks


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def substitute(code, ports):
    for name, default in DEFAULT_PORTS.items():
        code = re.sub(r"127\.0\.0\.1:%d\b" % default, "127.0.0.1:%d" % ports[name], code)
    return code


def api_answers(workdir, root):
    try:
        out = subprocess.run([os.path.join(workdir, "build", "amb_apicall"), "saHpiDomainInfoGet"],
                             env=dict(os.environ, AMB_ROOT=root), capture_output=True, text=True, timeout=10)
        return "result=0" in out.stdout + out.stderr
    except subprocess.TimeoutExpired:
        return False


def main():
    source, binary = sys.argv[1], sys.argv[2]
    blocks = parse_blocks(open(os.path.join(source, "README.md"), encoding="utf-8").read())
    starts = [code for kind, _, code in blocks if kind == "start"]
    if len(starts) != 1:
        raise SystemExit("the README needs exactly one start block, found %d" % len(starts))
    words = starts[0].split()
    if words[:1] != ["./scripts/run-sim.sh"]:
        raise SystemExit("the start block does not run ./scripts/run-sim.sh: " + starts[0])
    options = words[1:]
    if any(o.startswith("--panel-vnc") or o in ("--bacnet", "--sandbox", "--wlan") for o in options):
        raise SystemExit("the start block names an option the test cannot run (VNC, root): " + starts[0])
    runs = [b for b in blocks if b[0] == "run"]
    if not runs:
        raise SystemExit("the README marks no block to run")

    workdir = tempfile.mkdtemp(prefix="readme-tour.")
    for name in os.listdir(source):
        if name in (".git", "run") or name.startswith("build"):
            continue
        os.symlink(os.path.join(source, name), os.path.join(workdir, name))
    os.symlink(binary, os.path.join(workdir, "build"))
    root = os.path.join(workdir, "run", "root")
    os.makedirs(root)
    ports = {"redfish": free_port(socket.SOCK_STREAM), "https": free_port(socket.SOCK_STREAM),
             "snmp": free_port(socket.SOCK_DGRAM)}
    env = dict(os.environ, RUN_SIM_NO_BUILD="1", BUILD_DIR="build", RUN_SIM_REDFISH_PORT=str(ports["redfish"]),
               RUN_SIM_HTTPS_PORT=str(ports["https"]), RUN_SIM_SNMP_PORT=str(ports["snmp"]),
               RUN_SIM_BACNET_PORT=str(free_port(socket.SOCK_DGRAM)))
    env.pop("AMB_ROOT", None)
    log_path = os.path.join(workdir, "run-sim.log")
    log = open(log_path, "w")
    sim = subprocess.Popen([os.path.join(workdir, "scripts", "run-sim.sh")] + options, cwd=workdir, env=env,
                           stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    failures = []
    try:
        deadline = time.monotonic() + 180
        while not api_answers(workdir, root):
            if sim.poll() is not None or time.monotonic() > deadline:
                raise SystemExit("the simulated board did not start:\n" + open(log_path).read()[-4000:])
            time.sleep(0.5)

        setup = "\n".join(substitute(code, ports) for kind, _, code in blocks if kind == "setup")
        block_env = {k: v for k, v in os.environ.items() if not k.startswith(("AMB_", "SNMP", "MIBS"))}
        for _, expect, code in runs:
            code = substitute(code, ports)
            deadline = time.monotonic() + 90
            while True:
                try:
                    done = subprocess.run(["bash", "-c", "set -eo pipefail\n" + setup + "\n" + code], cwd=workdir,
                                          env=block_env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                          timeout=60)
                    output, status = done.stdout + done.stderr, done.returncode
                except subprocess.TimeoutExpired as e:
                    output, status = str(e), -1
                ok = status == 0 and (expect is None or expect in output)
                if ok or time.monotonic() > deadline:
                    break
                time.sleep(1)
            print("=== %s\n%s" % (code, output[-3000:]))
            if not ok:
                failures.append("block failed (status %d%s):\n%s\n--- output:\n%s" % (
                    status, "" if expect is None else ", expected " + repr(expect), code, output[-3000:]))
    finally:
        try:
            os.killpg(sim.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            sim.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(sim.pid, signal.SIGKILL)
            sim.wait()
        # The children run-sim started in the background share its group;
        # the broker's pid file names the one that may have left it.
        pid_file = os.path.join(root, "mqtt-broker", "mosquitto.pid")
        if os.path.exists(pid_file):
            try:
                os.kill(int(open(pid_file).read().split()[0]), signal.SIGTERM)
            except (ProcessLookupError, ValueError):
                pass
        log.close()
        if failures:
            print(open(log_path).read()[-4000:])
        shutil.rmtree(workdir, ignore_errors=True)
    if failures:
        print("\n\n".join(failures))
        sys.exit(1)
    print("%d README blocks ran" % len(runs))


if __name__ == "__main__":
    main()
