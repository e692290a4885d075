#!/usr/bin/python3
"""Clients without an account against a Redfish service, beside one with a
session.

CLIENTS threads each keep one HTTPS connection and log in with a wrong
password again and again for SECONDS; meanwhile the main thread reads
PATH with the session's token on a connection of its own, one request at
a time with a short pause. Prints one JSON object: the refused logins'
count, statuses and shortest time, and the session's reads' count,
statuses, longest and median time (seconds).

Usage: login_storm.py HOST PORT TOKEN PATH [CLIENTS] [SECONDS]
"""
import http.client
import json
import ssl
import statistics
import sys
import threading
import time

host, port, token, path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
clients = int(sys.argv[5]) if len(sys.argv) > 5 else 100
seconds = float(sys.argv[6]) if len(sys.argv) > 6 else 20.0

context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
lock = threading.Lock()
refused = []  # (status, seconds)
errors = []
end = time.monotonic() + seconds
login = json.dumps({"UserName": "admin", "Password": "wrong"})
# Every storm thread and the main thread pass it before their first request.
started = threading.Barrier(clients + 1, timeout=60)


def connection():
    return http.client.HTTPSConnection(host, port, context=context, timeout=60)


def storm():
    c = connection()
    started.wait()
    while time.monotonic() < end:
        start = time.monotonic()
        try:
            c.request("POST", "/redfish/v1/SessionService/Sessions", body=login,
                      headers={"Content-Type": "application/json"})
            answer = c.getresponse()
            answer.read()
            with lock:
                refused.append((answer.status, time.monotonic() - start))
            if answer.getheader("Connection", "").lower() == "close":
                c.close()
                c = connection()
        except (OSError, http.client.HTTPException) as e:
            with lock:
                errors.append(str(e))
            c.close()
            c = connection()


threads = [threading.Thread(target=storm) for _ in range(clients)]
for t in threads:
    t.start()
reads = []  # (status, seconds)
c = connection()
started.wait()  # the storm is under way
while time.monotonic() < end:
    start = time.monotonic()
    try:
        c.request("GET", path, headers={"X-Auth-Token": token})
        answer = c.getresponse()
        answer.read()
        reads.append((answer.status, time.monotonic() - start))
    except (OSError, http.client.HTTPException) as e:
        errors.append("session: " + str(e))
        c.close()
        c = connection()
    time.sleep(0.2)
for t in threads:
    t.join()
print(json.dumps({
    "refused": len(refused),
    "refused_statuses": sorted({s for s, _ in refused}),
    "refused_min": min((d for _, d in refused), default=0),
    "reads": len(reads),
    "read_statuses": sorted({s for s, _ in reads}),
    "read_max": max((d for _, d in reads), default=0),
    "read_median": statistics.median([d for _, d in reads]) if reads else 0,
    "errors": errors[:5],
}))
