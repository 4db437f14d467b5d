#!/usr/bin/env python3
"""A stand-in for the K-Bucks store server, for the tests of the game's store client.

It speaks HTTPS with JSON bodies on 127.0.0.1 (a port the system chooses) with the certificate and key given on
the command line, and keeps in memory: accounts reached by e-mail with their 6-digit sign-in codes, sign-in
tokens (revocable), a K-Bucks ledger per account that tests credit, and gift codes.

Start: python3 store.py CERT KEY. It prints one line, "PORT <n>", once it listens, and stops when its standard
input closes or on SIGTERM.

The six paths of the client (all POST): /auth/start, /auth/verify, /auth/signout, /games/v1/bucks/checkout,
/games/v1/bucks/collect, /games/v1/bucks/redeem. The last three need "authorization: Bearer <token>"; a missing,
unknown or revoked token gets 401.

Tests steer it through /test/... (JSON answers, never counted in the log):
  GET  /test/code?email=E     {"code": the last code mailed to E}
  POST /test/credit           {"email", "bucks"}: adds to E's ledger (the next collect pays it out)
  POST /test/gift             {"code", "bucks"}: a gift code worth that much
  POST /test/fail             {"path", "status", "body", "delay", "count"}: the next `count` answers (default 1)
                              to that path are `status` with the raw `body` (a text), after `delay` seconds
  POST /test/revoke           revokes every token
  GET  /test/log              {"requests": [{"path", "auth", "body"}]}: what clients sent ("auth" true when an
                              authorization header came)
  POST /test/url              {"url"}: the address the next checkouts answer with
"""

import json
import secrets
import signal
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
codes = {}  # e-mail -> last sign-in code
tokens = {}  # token -> e-mail
revoked = set()
ledger = {}  # e-mail -> K-Bucks waiting
gifts = {}  # gift code -> K-Bucks
failures = {}  # path -> list of (status, body, delay)
log = []
checkout_url = ["https://checkout.kelmor.example/pay?session=abc&pack=0#top"]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def read_body(self):
        length = int(self.headers.get("content-length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            return raw, json.loads(raw) if raw else None
        except ValueError:
            return raw, None

    def account(self):
        header = self.headers.get("authorization") or ""
        token = header[7:] if header.startswith("Bearer ") else ""
        with lock:
            if token in revoked or token not in tokens:
                return None
            return tokens[token]

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        with lock:
            if url.path == "/test/code":
                return self.answer(200, {"code": codes.get(query.get("email", [""])[0], "")})
            if url.path == "/test/log":
                return self.answer(200, {"requests": log})
        self.answer(404, {"error": "no such page"})

    def do_POST(self):
        raw, body = self.read_body()
        path = urllib.parse.urlparse(self.path).path
        if path.startswith("/test/"):
            return self.control(path, body or {})
        with lock:
            log.append({"path": path, "auth": "authorization" in self.headers,
                        "body": raw.decode("utf-8", "replace")})
            planned = failures.get(path)
            failure = planned.pop(0) if planned else None
        if failure:
            status, text, delay = failure
            time.sleep(delay)
            return self.answer(status, text.encode())
        body = body if isinstance(body, dict) else {}
        if path == "/auth/start":
            email = body.get("email", "")
            if "@" not in email:
                return self.answer(400, {"message": "That is not an e-mail address"})
            with lock:
                codes[email] = "%06d" % secrets.randbelow(1000000)
            return self.answer(200, {})
        if path == "/auth/verify":
            email = body.get("email", "")
            with lock:
                if not email or codes.get(email) != body.get("code"):
                    return self.answer(400, {"error": "That code is not right"})
                token = secrets.token_hex(24)
                tokens[token] = email
            return self.answer(200, {"session": token, "email": email})
        if path == "/auth/signout":
            header = self.headers.get("authorization") or ""
            with lock:
                revoked.add(header[7:])
            return self.answer(200, {})
        email = self.account()
        if email is None:
            return self.answer(401, {"message": "Sign in again"})
        if path == "/games/v1/bucks/collect":
            with lock:
                bucks = ledger.pop(email, 0)
            return self.answer(200, {"bucks": bucks})
        if path == "/games/v1/bucks/checkout":
            with lock:
                return self.answer(200, {"url": checkout_url[0]})
        if path == "/games/v1/bucks/redeem":
            with lock:
                if body.get("code") not in gifts:
                    return self.answer(404, {"error": "That code does not exist"})
                ledger[email] = ledger.get(email, 0) + gifts.pop(body.get("code"))
            return self.answer(200, {})
        self.answer(404, {"error": "no such page"})

    def control(self, path, body):
        with lock:
            if path == "/test/credit":
                ledger[body["email"]] = ledger.get(body["email"], 0) + body["bucks"]
            elif path == "/test/gift":
                gifts[body["code"]] = body["bucks"]
            elif path == "/test/fail":
                entry = (body.get("status", 500), body.get("body", ""), body.get("delay", 0))
                failures.setdefault(body["path"], []).extend([entry] * body.get("count", 1))
            elif path == "/test/revoke":
                revoked.update(tokens.keys())
            elif path == "/test/url":
                checkout_url[0] = body["url"]
            else:
                return self.answer(404, {"error": "no such control"})
        self.answer(200, {})


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()  # until the test closes it


if __name__ == "__main__":
    main()
