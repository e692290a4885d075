#!/usr/bin/python3
"""Clients that hammer or hold a Redfish service, for the tests of its
bounds: one kind of client per run, in one process, each bounded in count
and time; prints one JSON object at the end.

  client_storm.py KIND HOST PORT [options]

KIND:
  logins     CLIENTS connections each log in with a wrong password again
             and again (opened again when the answer says close). Prints
             the answers' count and statuses, the shortest 401, the 503s
             and those of them without Retry-After.
  reads      one connection GETs PATH with TOKEN again and again, 20 ms
             apart. Prints the reads' count, statuses, longest and median
             time (seconds) and the slowest read's start (seconds into the
             run).
  keepalive  CLIENTS connections GET PATH with TOKEN as fast as answered;
             an answer saying close makes a new connection. A connection
             closed with a request on it counts as lost.
  bodies     CLIENTS connections each announce a 1 KiB login body and send
             none; each is opened again once answered or closed.
  silent     CLIENTS connections send nothing; each is opened again once
             closed.

Options: --clients N, --seconds S, --source ADDR (the loopback address to
connect from), --tls, --header 'Name: value' (repeatable), --token T,
--path P.
"""
import argparse
import asyncio
import json
import resource
import ssl
import statistics
import time

parser = argparse.ArgumentParser()
parser.add_argument("kind", choices=["logins", "reads", "keepalive", "bodies", "silent"])
parser.add_argument("host")
parser.add_argument("port", type=int)
parser.add_argument("--clients", type=int, default=1)
parser.add_argument("--seconds", type=float, default=10.0)
parser.add_argument("--source", default=None)
parser.add_argument("--tls", action="store_true")
parser.add_argument("--header", action="append", default=[])
parser.add_argument("--token", default="")
parser.add_argument("--path", default="/redfish/v1")
args = parser.parse_args()

# Every read and connect waits at most this long.
WAIT = 60.0
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, args.clients + 256)), hard))
context = None
if args.tls:
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE


class Closed(Exception):
    pass


async def connect():
    local = (args.source, 0) if args.source else None
    return await asyncio.wait_for(
        asyncio.open_connection(args.host, args.port, ssl=context, local_addr=local), WAIT)


def request(method, path, headers, body=b""):
    host = "%s:%d" % (args.host, args.port)
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: " + host] + args.header + headers
    if body or method == "POST":
        lines.append("Content-Length: %d" % len(body))
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


async def answer(reader):
    """(status, headers) of one answer, its body read; Closed when the
    connection closed before a whole answer."""
    try:
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), WAIT)
    except (asyncio.IncompleteReadError, ConnectionError, ssl.SSLError) as e:
        raise Closed(str(e))
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ")[1])
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
    try:
        await asyncio.wait_for(reader.readexactly(int(headers.get("content-length", "0"))), WAIT)
    except (asyncio.IncompleteReadError, ConnectionError, ssl.SSLError) as e:
        raise Closed(str(e))
    return status, headers


def close(writer):
    try:
        writer.close()
    except Exception:
        pass


async def until_end(end, client):
    """Runs `client` again and again until `end`, counting its errors."""
    while time.monotonic() < end:
        try:
            await client()
        except (OSError, asyncio.TimeoutError, Closed, ssl.SSLError) as e:
            errors.append("%s: %s" % (type(e).__name__, e))
            await asyncio.sleep(0.05)


errors = []
result = {}


def exchanges(end, message, record, pause=0.0):
    """A client that sends `message` on one connection again and again
    until `end` (a new connection once an answer says close), passing each
    answer's status, headers, time and start to `record`."""
    async def client():
        reader, writer = await connect()
        try:
            while time.monotonic() < end:
                start = time.monotonic()
                writer.write(message)
                status, headers = await answer(reader)
                record(status, headers, time.monotonic() - start, start)
                if headers.get("connection", "").lower() == "close":
                    break
                if pause:
                    await asyncio.sleep(pause)
        finally:
            close(writer)
    return client


async def logins(end):
    answers = []  # (status, seconds, has Retry-After)
    body = json.dumps({"UserName": "admin", "Password": "wrong"}).encode()
    message = request("POST", "/redfish/v1/SessionService/Sessions", ["Content-Type: application/json"], body)
    client = exchanges(end, message, lambda s, h, d, _: answers.append((s, d, "retry-after" in h)))
    await asyncio.gather(*(until_end(end, client) for _ in range(args.clients)))
    refused = [d for s, d, _ in answers if s == 401]
    result.update({
        "answers": len(answers),
        "statuses": sorted({s for s, _, _ in answers}),
        "refused_min": min(refused, default=0),
        "busy": sum(1 for s, _, _ in answers if s == 503),
        "busy_without_retry_after": sum(1 for s, _, r in answers if s == 503 and not r),
    })


async def reads(end):
    measured = []  # (status, seconds, start)
    message = request("GET", args.path, ["X-Auth-Token: " + args.token])
    began = time.monotonic()
    client = exchanges(end, message, lambda s, h, d, start: measured.append((s, d, start - began)), 0.02)
    await until_end(end, client)
    slowest = max(measured, key=lambda m: m[1], default=(0, 0, 0))
    result.update({
        "reads": len(measured),
        "read_statuses": sorted({s for s, _, _ in measured}),
        "read_max": slowest[1],
        "read_max_at": slowest[2],
        "read_median": statistics.median([d for _, d, _ in measured]) if measured else 0,
    })


async def keepalive(end):
    counts = {"requests": 0, "answered": 0, "lost": 0, "connections": 0}
    statuses = set()
    message = request("GET", args.path, ["X-Auth-Token: " + args.token])

    async def client():
        reader, writer = await connect()
        counts["connections"] += 1
        try:
            while time.monotonic() < end:
                writer.write(message)
                counts["requests"] += 1
                try:
                    status, headers = await answer(reader)
                except Closed:
                    counts["lost"] += 1
                    raise
                counts["answered"] += 1
                statuses.add(status)
                if headers.get("connection", "").lower() == "close":
                    break
        finally:
            close(writer)

    await asyncio.gather(*(until_end(end, client) for _ in range(args.clients)))
    result.update(counts)
    result["statuses"] = sorted(statuses)


async def held(end, message):
    counts = {"connections": 0, "answered": 0, "closed": 0}

    async def client():
        reader, writer = await connect()
        counts["connections"] += 1
        try:
            if message:
                writer.write(message)
            try:
                await answer(reader)
                counts["answered"] += 1
            except Closed:
                counts["closed"] += 1
        finally:
            close(writer)

    async def one():
        while time.monotonic() < end:
            try:
                await asyncio.wait_for(client(), max(0.01, end - time.monotonic()))
            except asyncio.TimeoutError:
                return
            except OSError as e:
                errors.append("%s: %s" % (type(e).__name__, e))
                await asyncio.sleep(0.05)

    await asyncio.gather(*(one() for _ in range(args.clients)))
    result.update(counts)


async def main():
    end = time.monotonic() + args.seconds
    if args.kind == "logins":
        await logins(end)
    elif args.kind == "reads":
        await reads(end)
    elif args.kind == "keepalive":
        await keepalive(end)
    elif args.kind == "bodies":
        head = request("POST", "/redfish/v1/SessionService/Sessions", ["Content-Type: application/json"])
        head = head.replace(b"Content-Length: 0", b"Content-Length: 1024")
        await held(end, head)
    else:
        await held(end, b"")


asyncio.run(main())
result["errors"] = errors[:5]
result["error_count"] = len(errors)
print(json.dumps(result))
