#!/usr/bin/env python3
"""A TLS server that stands in for a cloud service's WebSocket endpoint.

    wss_capture_server.py CERT KEY CA CAPTURE [CONNECTIONS [CONNACK]]

Listens on a free loopback port (printed as the first line of standard
output), takes CONNECTIONS connections one after the other (default 1) and,
for each, appends one JSON line to CAPTURE: the HTTP upgrade request as it
came ("request"), whether the client showed a certificate signed by CA
("client_certificate") and the fields of its MQTT CONNECT ("connect":
"level", "flags", "keepalive", "client_id"). It answers the upgrade (101,
the RFC 6455 accept key), answers the CONNECT with a CONNACK carrying the
return code CONNACK (default 0, accepted; a comma-separated list gives one
code per connection, in order) and keeps the connection until the client
closes it.
"""
import base64
import hashlib
import json
import socket
import ssl
import sys

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            raise ConnectionError("closed before the end of the request")
        data += chunk
    return data.split(b"\r\n\r\n", 1)[0].decode("latin-1")


def accept_key(request):
    for line in request.split("\r\n")[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "sec-websocket-key":
            digest = hashlib.sha1((value.strip() + GUID).encode()).digest()
            return base64.b64encode(digest).decode()
    return ""


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed inside a frame")
        data += chunk
    return data


def read_frame(conn):
    """The payload of one WebSocket frame, unmasked."""
    head = read_exact(conn, 2)
    length = head[1] & 0x7F
    if length == 126:
        length = int.from_bytes(read_exact(conn, 2), "big")
    elif length == 127:
        length = int.from_bytes(read_exact(conn, 8), "big")
    mask = read_exact(conn, 4) if head[1] & 0x80 else b"\0\0\0\0"
    return bytes(b ^ mask[i % 4] for i, b in enumerate(read_exact(conn, length)))


def read_connect(conn):
    """The fields of the MQTT CONNECT that the client sends first."""
    data = b""
    while True:
        data += read_frame(conn)
        # Fixed header: type, remaining length (variable-length integer).
        length, shift, at = 0, 0, 1
        while at < len(data) and data[at] & 0x80:
            length |= (data[at] & 0x7F) << shift
            shift += 7
            at += 1
        if at < len(data):
            length |= data[at] << shift
            if len(data) >= at + 1 + length:
                break
    body = data[at + 1:]
    name_length = int.from_bytes(body[0:2], "big")
    body = body[2 + name_length:]
    id_length = int.from_bytes(body[4:6], "big")
    return {"level": body[0], "flags": body[1], "keepalive": int.from_bytes(body[2:4], "big"),
            "client_id": body[6:6 + id_length].decode()}


def serve(conn, capture, connack):
    request = read_request(conn)
    record = {"request": request, "client_certificate": bool(conn.getpeercert())}
    conn.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: %s\r\nSec-WebSocket-Protocol: mqtt\r\n\r\n" % accept_key(request)).encode())
    record["connect"] = read_connect(conn)
    with open(capture, "a") as f:
        f.write(json.dumps(record) + "\n")
    conn.sendall(bytes([0x82, 4, 0x20, 2, 0, connack]))  # CONNACK
    while conn.recv(4096):
        pass


def main():
    cert, key, ca, capture = sys.argv[1:5]
    connections = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    codes = [int(code) for code in sys.argv[6].split(",")] if len(sys.argv) > 6 else [0]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.load_verify_locations(ca)
    context.verify_mode = ssl.CERT_OPTIONAL
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    print(listener.getsockname()[1], flush=True)
    for n in range(connections):
        connack = codes[min(n, len(codes) - 1)]
        raw, _ = listener.accept()
        raw.settimeout(30)
        try:
            with context.wrap_socket(raw, server_side=True) as conn:
                serve(conn, capture, connack)
        except (OSError, ConnectionError) as error:
            print("connection ended: %s" % error, file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
