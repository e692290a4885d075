#!/usr/bin/env python3
"""A subscriber of the tests: records every POST and answers the status
that a control file names.

    event_listener.py ADDRESS PORT FOLDER [CERT KEY]

Each POST is appended to FOLDER/posts as one JSON line {"path", "headers",
"body"} (the body as received, the headers as a list of [name, value]).
FOLDER/status holds the answer: a status code and optionally a delay in
seconds before answering ("500", "200 40"); 200 without the file. The
listener writes FOLDER/ready once it listens. With CERT and KEY (PEM files)
it speaks HTTPS."""
import http.server
import json
import os
import ssl
import sys
import threading
import time

address, port, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lock = threading.Lock()
os.makedirs(folder, exist_ok=True)


def control():
    try:
        with open(os.path.join(folder, "status")) as f:
            parts = f.read().split()
        return int(parts[0]), float(parts[1]) if len(parts) > 1 else 0.0
    except (OSError, ValueError, IndexError):
        return 200, 0.0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        with lock:
            with open(os.path.join(folder, "posts"), "a") as f:
                f.write(json.dumps({"path": self.path, "headers": list(self.headers.items()), "body": body}) + "\n")
        status, delay = control()
        if delay > 0:
            time.sleep(delay)
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server((address, port), Handler)
if len(sys.argv) > 5:
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = tls.wrap_socket(server.socket, server_side=True)
open(os.path.join(folder, "ready"), "w").close()
server.serve_forever()
