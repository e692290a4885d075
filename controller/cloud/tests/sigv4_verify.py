#!/usr/bin/env python3
"""Checks the AWS Signature Version 4 of a captured WebSocket upgrade request.

    sigv4_verify.py REGION SECRET CAPTURE [INDEX]

CAPTURE is the file of wss_capture_server.py; INDEX picks its record
(default 0). The signature is computed from the request's own host header,
X-Amz-Date and query (without X-Amz-Signature and X-Amz-Security-Token),
with Python's hashlib and hmac. Prints "ok" and exits 0 when it equals the
request's X-Amz-Signature; else prints both and exits 1.
"""
import hashlib
import hmac
import json
import sys


def sign(key, text):
    return hmac.new(key, text.encode(), hashlib.sha256).digest()


def main():
    region, secret, capture = sys.argv[1:4]
    index = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    with open(capture) as f:
        request = json.loads(f.readlines()[index])["request"]
    lines = request.split("\r\n")
    target = lines[0].split(" ")[1]
    path, _, query = target.partition("?")
    host = next(line.split(":", 1)[1].strip() for line in lines[1:] if line.lower().startswith("host:"))
    parameters = query.split("&")
    sent = next(p.split("=", 1)[1] for p in parameters if p.startswith("X-Amz-Signature="))
    signed = "&".join(p for p in parameters
                      if not p.startswith("X-Amz-Signature=") and not p.startswith("X-Amz-Security-Token="))
    amz_date = next(p.split("=", 1)[1] for p in parameters if p.startswith("X-Amz-Date="))
    scope = "%s/%s/iotdata/aws4_request" % (amz_date[:8], region)
    canonical = "\n".join(["GET", path, signed, "host:" + host, "", "host", hashlib.sha256(b"").hexdigest()])
    to_sign = "\n".join(["AWS4-HMAC-SHA256", amz_date, scope, hashlib.sha256(canonical.encode()).hexdigest()])
    key = sign(("AWS4" + secret).encode(), amz_date[:8])
    for part in (region, "iotdata", "aws4_request"):
        key = sign(key, part)
    expected = hmac.new(key, to_sign.encode(), hashlib.sha256).hexdigest()
    if expected == sent:
        print("ok")
        return 0
    print("sent %s, expected %s" % (sent, expected))
    return 1


if __name__ == "__main__":
    sys.exit(main())
