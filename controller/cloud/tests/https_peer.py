#!/usr/bin/env python3
"""The cloud's HTTPS side for the job and provisioning tests.

https_peer.py CERT KEY DIR: serves on a free loopback port (printed on the
first line) until it is ended. When CERT does not exist, a self-signed
certificate for localhost is made first (openssl) into CERT and KEY: a
test trusts it as its own CA. Every request is appended to
DIR/requests.json as one JSON line (method, path, body: POST bodies as
text, PUT bodies by their first bytes in hex and size). Answers:
  GET  the status in DIR/get.status, when that file exists, with no body
  GET  a path whose file exists below DIR/files: 200 with that file
  GET  /missing.img, any path starting /missing: 404
  GET  /error*: 500
  GET  other paths: 200 with the text "content of <path>"
  PUT  any path: 200
  POST any path: the status in DIR/post.status (200 without) and the body
       of DIR/post.reply (empty without)
"""
import http.server
import json
import os
import ssl
import subprocess
import sys

cert, key, folder = sys.argv[1:4]

if not os.path.exists(cert):
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "3650", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read(name, mode="r"):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path, mode) as f:
        return f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path, "size": len(body),
                 "headers": {k.lower(): v for k, v in self.headers.items()}}
        if self.command == "POST":
            entry["body"] = body.decode("utf-8", "replace")
        else:
            entry["head"] = body[:4].hex()
        with open(os.path.join(folder, "requests.json"), "a") as out:
            out.write(json.dumps(entry) + "\n")

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        self.record(b"")
        forced = read("get.status")
        served = os.path.normpath(os.path.join(folder, "files", self.path.split("?")[0].lstrip("/")))
        if forced is not None:
            self.answer(int(forced))
        elif served.startswith(os.path.join(folder, "files") + os.sep) and os.path.isfile(served):
            with open(served, "rb") as f:
                self.answer(200, f.read())
        elif self.path.startswith("/missing"):
            self.answer(404)
        elif self.path.startswith("/error"):
            self.answer(500)
        else:
            self.answer(200, ("content of " + self.path).encode())

    def do_PUT(self):
        self.record(self.body())
        self.answer(200)

    def do_POST(self):
        self.record(self.body())
        status = read("post.status")
        reply = read("post.reply", "rb")
        self.answer(int(status) if status is not None else 200, reply or b"")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
# The handshake happens in the request's own thread, so a client that
# stalls in it holds up no other.
server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
print(server.server_address[1], flush=True)
server.serve_forever()
