#!/usr/bin/env python3
"""HTTP and HTTPS server for the download tests (python3 standard library only).

Listens on 127.0.0.1 on a free port, prints "PORT <n>" on stdout, serves until its
standard input closes (the test holds the other end) or it is killed. With --cert and
--key it speaks TLS. With --log every request line and header is appended to that file.
With --ftp-root DIR --ftp-login USER:PASSWORD it is a read-only FTP server of DIR instead
(needs pyftpdlib, Debian package python3-pyftpdlib).

Routes (query parameters in brackets):
  /data[n, type]            n bytes (i * 7 % 251) with Content-Length; Content-Type type
                            ("none": no Content-Type header; default application/octet-stream)
  /chunked[n]               n bytes, chunked, no Content-Length
  /status[code]             that status with a short body
  /drop[n, send]            announces n bytes, sends `send` of them, closes the connection
  /redirect[to, code]       a redirect (302 by default) to `to`
  /loop                     redirects to itself
  /endless[delay, block, announce]
                            blocks of `block` bytes every `delay` seconds for at most 20 s,
                            chunked, or with Content-Length `announce` when given; then the
                            connection is dropped
  /stall                    headers for 1000 bytes, then nothing for 20 s
  /auth[user, pass]         /data?n=64 when Basic login user:pass is sent, else 401
Requests with an absolute address in the request line are proxy requests: they need the
Proxy-Authorization of --proxy-login (user:pass) when that is given, else 407; then they are
routed by their path like the others.
"""
import argparse
import base64
import http.server
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

LOG_LOCK = threading.Lock()


def pattern(start, count):
    return bytes(((start + i) * 7) % 251 for i in range(count))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def log_request_text(self):
        if not self.server.log_path:
            return
        with LOG_LOCK, open(self.server.log_path, "a", encoding="utf-8", errors="replace") as f:
            f.write(self.requestline + "\n")
            for k, v in self.headers.items():
                f.write("%s: %s\n" % (k, v))
            f.write("\n")

    def send_body(self, code, body, ctype="text/plain"):
        self.send_response(code)
        if ctype:
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def stream_data(self, n, ctype):
        self.send_response(200)
        if ctype != "none":
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        sent = 0
        while sent < n:
            k = min(65536, n - sent)
            self.wfile.write(pattern(sent, k))
            sent += k

    def do_GET(self):
        self.log_request_text()
        target = self.path
        if target.startswith("http://") or target.startswith("https://"):
            want = self.server.proxy_login
            if want:
                got = self.headers.get("Proxy-Authorization", "")
                expect = "Basic " + base64.b64encode(want.encode()).decode()
                if got != expect:
                    self.send_response(407)
                    self.send_header("Proxy-Authenticate", 'Basic realm="proxy"')
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
            parts = urllib.parse.urlsplit(target)
            target = parts.path + ("?" + parts.query if parts.query else "")
        parts = urllib.parse.urlsplit(target)
        q = {k: v[-1] for k, v in urllib.parse.parse_qs(parts.query).items()}
        route = parts.path
        try:
            if route == "/data":
                self.stream_data(int(q.get("n", "0")), q.get("type", "application/octet-stream"))
            elif route == "/chunked":
                n = int(q.get("n", "0"))
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                sent = 0
                while sent < n:
                    k = min(4096, n - sent)
                    self.wfile.write(b"%x\r\n" % k + pattern(sent, k) + b"\r\n")
                    sent += k
                self.wfile.write(b"0\r\n\r\n")
            elif route == "/status":
                self.send_body(int(q.get("code", "500")), b"error body")
            elif route == "/drop":
                n = int(q.get("n", "100000"))
                send = int(q.get("send", "1000"))
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(n))
                self.end_headers()
                self.wfile.write(pattern(0, send))
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            elif route == "/redirect":
                self.send_response(int(q.get("code", "302")))
                self.send_header("Location", q["to"])
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif route == "/loop":
                self.send_response(302)
                self.send_header("Location", "/loop")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif route == "/endless":
                delay = float(q.get("delay", "0"))
                block = int(q.get("block", "65536"))
                announce = q.get("announce")
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if announce:
                    self.send_header("Content-Length", announce)
                else:
                    self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                end = time.monotonic() + 20
                sent = 0
                while time.monotonic() < end:
                    data = pattern(sent, block)
                    if announce:
                        self.wfile.write(data)
                    else:
                        self.wfile.write(b"%x\r\n" % block + data + b"\r\n")
                    self.wfile.flush()
                    sent += block
                    if delay:
                        time.sleep(delay)
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            elif route == "/stall":
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.flush()
                time.sleep(20)
                self.close_connection = True
            elif route == "/auth":
                expect = "Basic " + base64.b64encode(
                    (q.get("user", "") + ":" + q.get("pass", "")).encode()).decode()
                if self.headers.get("Authorization", "") == expect:
                    self.stream_data(64, "image/gif")
                else:
                    self.send_response(401)
                    self.send_header("WWW-Authenticate", 'Basic realm="test"')
                    self.send_header("Content-Length", "0")
                    self.end_headers()
            else:
                self.send_body(404, b"not here")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls = None
    log_path = None
    proxy_login = None

    def get_request(self):
        sock, addr = self.socket.accept()
        if self.tls is not None:
            # The handshake runs in the request's thread, so a client that refuses the
            # certificate does not hold up the others.
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        pass


def exit_when_stdin_closes():
    def watch():
        try:
            while sys.stdin.buffer.read(1):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def serve_ftp(root, login):
    # Imported here: only the FTP mode needs pyftpdlib (python3-pyftpdlib).
    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.basicConfig(level=logging.CRITICAL)
    user, password = login.split(":", 1)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.1  # the tests try a wrong password
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    exit_when_stdin_closes()
    server.serve_forever()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--log")
    ap.add_argument("--proxy-login")
    ap.add_argument("--ftp-root")
    ap.add_argument("--ftp-login")
    args = ap.parse_args()
    if args.ftp_root:
        serve_ftp(args.ftp_root, args.ftp_login)
        return
    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.tls = ctx
    server.log_path = args.log
    server.proxy_login = args.proxy_login
    print("PORT %d" % server.server_address[1], flush=True)
    exit_when_stdin_closes()
    server.serve_forever()


if __name__ == "__main__":
    main()
