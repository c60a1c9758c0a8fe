#!/usr/bin/env python3
"""Fake product server for the tests and for local development.

Serves HTTPS (TLS 1.2 or later) on 127.0.0.1 with the certificate given on
the command line, answers each request from a scenario file (a JSON object:
reply per path and method) and appends a JSON line per request to a record
file. Unknown paths get 404. The server stops by itself after its lifetime
and on SIGTERM/SIGINT. See README.md for the scenario and record formats.

Python 3 standard library only.
"""

import argparse
import base64
import datetime
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
import struct
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, unquote, urlsplit

REPLY_KEYS = {
    "status", "json", "body", "bodyBase64", "file", "contentType", "headers",
    "delayMs", "silence", "stallAfterBytes", "drop",
    "repeat", "zip", "gzipZeros", "dripMs", "dripBytes", "noLength", "demo",
}
BODY_KEYS = ("json", "body", "bodyBase64", "file", "repeat", "zip", "gzipZeros", "demo")
CHUNK = 64 * 1024
METHODS = ("GET", "POST", "PUT", "DELETE", "HEAD", "PATCH", "OPTIONS")


class ScenarioError(Exception):
    pass


def check_reply(where, reply):
    if not isinstance(reply, dict):
        raise ScenarioError("%s: a reply must be a JSON object" % where)
    unknown = set(reply) - REPLY_KEYS
    if unknown:
        raise ScenarioError("%s: unknown reply keys %s" % (where, sorted(unknown)))
    bodies = [k for k in BODY_KEYS if k in reply]
    if len(bodies) > 1:
        raise ScenarioError("%s: more than one body given %s" % (where, bodies))
    headers = reply.get("headers", {})
    if not isinstance(headers, (dict, list)):
        raise ScenarioError("%s: headers must be an object or a list of pairs" % where)


def check_route(key, spec):
    if key == "default":
        check_reply(key, spec)
        return
    method, sep, path = key.partition(" ")
    if sep and method not in METHODS:
        raise ScenarioError("%s: unknown method %r" % (key, method))
    if not (path if sep else key).startswith("/"):
        raise ScenarioError("%s: a route is \"/path\" or \"METHOD /path\"" % key)
    if isinstance(spec, list):
        if not spec:
            raise ScenarioError("%s: empty sequence" % key)
        for i, reply in enumerate(spec):
            check_reply("%s[%d]" % (key, i), reply)
    else:
        check_reply(key, spec)


class Scenario:
    """Routes read from a JSON file; re-read whenever the file is replaced."""

    def __init__(self, path):
        self.path = path
        self.base_dir = os.path.dirname(os.path.abspath(path)) if path else os.getcwd()
        self.lock = threading.Lock()
        self.stamp = None
        self.routes = {}
        self.error = None
        self.counters = {}

    def _reload(self):
        if not self.path:
            return
        try:
            st = os.stat(self.path)
        except FileNotFoundError:
            stamp = None
        else:
            stamp = (st.st_ino, st.st_mtime_ns, st.st_size)
        if stamp == self.stamp:
            return
        self.stamp = stamp
        self.counters = {}
        self.routes = {}
        self.error = None
        if stamp is None:
            return
        try:
            with open(self.path, "rb") as f:
                data = json.loads(f.read().decode("utf-8"))
            if not isinstance(data, dict):
                raise ScenarioError("the scenario must be a JSON object")
            for key, spec in data.items():
                check_route(key, spec)
            self.routes = data
        except (ValueError, ScenarioError) as e:
            self.error = "bad scenario %s: %s" % (self.path, e)
            print("fakeserver: " + self.error, file=sys.stderr, flush=True)

    def _match(self, method, path):
        for key in ("%s %s" % (method, path), path):
            if key in self.routes:
                return key
        # Prefix routes ("/files/*"): the longest prefix wins, the method-bound one first.
        best = None
        for key in self.routes:
            m, sep, p = key.partition(" ")
            if not sep:
                m, p = None, key
            if not p.endswith("*") or (m is not None and m != method):
                continue
            if path.startswith(p[:-1]):
                rank = (len(p), m is not None)
                if best is None or rank > best[0]:
                    best = (rank, key)
        if best:
            return best[1]
        return "default" if "default" in self.routes else None

    def reply_for(self, method, path):
        """Returns (route key, reply object), (None, None) for no route, or raises ScenarioError."""
        with self.lock:
            self._reload()
            if self.error:
                raise ScenarioError(self.error)
            key = self._match(method, path)
            if key is None and path != unquote(path):
                key = self._match(method, unquote(path))
            if key is None:
                return None, None
            spec = self.routes[key]
            if isinstance(spec, list):
                i = self.counters.get(key, 0)
                self.counters[key] = i + 1
                spec = spec[min(i, len(spec) - 1)]
            return key, spec


def split_params(value):
    """Splits a header value such as 'form-data; name="a";filename="b"' into its
    main part and a dict of lower-case parameter names to unquoted values."""
    parts, cur, quoted, i = [], "", False, 0
    while i < len(value):
        c = value[i]
        if c == '"':
            quoted = not quoted
            cur += c
        elif c == "\\" and quoted and i + 1 < len(value):
            cur += value[i:i + 2]
            i += 1
        elif c == ";" and not quoted:
            parts.append(cur)
            cur = ""
        else:
            cur += c
        i += 1
    parts.append(cur)
    params = {}
    for p in parts[1:]:
        name, _, v = p.partition("=")
        name, v = name.strip().lower(), v.strip()
        if len(v) >= 2 and v[0] == '"' and v[-1] == '"':
            v = v[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        if name:
            params[name] = v
    return parts[0].strip(), params


def text_or_base64(data, record, text_key, b64_key):
    try:
        record[text_key] = data.decode("utf-8")
    except UnicodeDecodeError:
        record[b64_key] = base64.b64encode(data).decode("ascii")


def parse_multipart(body, boundary):
    parts = []
    delim = b"\r\n--" + boundary.encode("latin-1")
    pieces = (b"\r\n" + body).split(delim)
    for piece in pieces[1:]:
        if piece.startswith(b"--"):
            break
        line_end = piece.find(b"\r\n")
        if line_end < 0:
            continue
        piece = piece[line_end + 2:]
        if piece.startswith(b"\r\n"):
            head, data = b"", piece[2:]
        else:
            head, _, data = piece.partition(b"\r\n\r\n")
        headers = []
        for line in head.split(b"\r\n"):
            if b":" in line:
                n, _, v = line.partition(b":")
                headers.append([n.decode("utf-8", "replace").strip(),
                                v.decode("utf-8", "replace").strip()])
        part = {"name": None, "filename": None, "contentType": None,
                "size": len(data), "headers": headers}
        for n, v in headers:
            if n.lower() == "content-disposition":
                _, params = split_params(v)
                part["name"] = params.get("name")
                part["filename"] = params.get("filename")
            elif n.lower() == "content-type":
                part["contentType"] = v
        text_or_base64(data, part, "text", "base64")
        parts.append(part)
    return parts


def header_text(value):
    # http.server decodes header bytes as Latin-1; clients send UTF-8.
    try:
        return value.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return value


class Recorder:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.seq = 0

    def write(self, record):
        with self.lock:
            self.seq += 1
            record["seq"] = self.seq
            if self.path:
                line = json.dumps(record, ensure_ascii=False) + "\n"
                with open(self.path, "a", encoding="utf-8") as f:
                    f.write(line)
                    f.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "fakeserver/1"

    def setup(self):
        # The handshake runs here, in the connection's own thread, so that a
        # client that never finishes it cannot hold up the accepting loop.
        if self.server.tls is not None:
            self.request.settimeout(10)
            self.request = self.server.tls.wrap_socket(self.request, server_side=True)
            self.request.settimeout(None)
        super().setup()

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("fakeserver: %s\n" % (fmt % args))

    def _read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            data = b""
            while True:
                size_line = self.rfile.readline()
                if not size_line:
                    break
                size = int(size_line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                data += self.rfile.read(size)
                self.rfile.readline()
            return data
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _record(self, body, route, reply):
        split = urlsplit(self.path)
        record = {
            "time": datetime.datetime.now().isoformat(timespec="milliseconds"),
            "method": self.command,
            "target": self.path,
            "path": split.path,
            "rawQuery": split.query,
            "query": [list(p) for p in parse_qsl(split.query, keep_blank_values=True)],
            "headers": {},
            "headerList": [],
            "bodySize": len(body),
        }
        for name, value in self.headers.items():
            value = header_text(value)
            record["headerList"].append([name, value])
            key = name.lower()
            record["headers"][key] = (record["headers"][key] + ", " + value) if key in record["headers"] else value
        if body:
            text_or_base64(body, record, "body", "bodyBase64")
        ctype, params = split_params(self.headers.get("Content-Type", ""))
        ctype = ctype.lower()
        if ctype == "application/x-www-form-urlencoded":
            try:
                record["form"] = [list(p) for p in parse_qsl(body.decode("utf-8"), keep_blank_values=True)]
            except UnicodeDecodeError:
                record["form"] = []
        elif ctype.startswith("multipart/") and params.get("boundary"):
            record["parts"] = parse_multipart(body, params["boundary"])
        record["route"] = route
        if reply is None:
            record["reply"] = {"status": 404}
        else:
            record["reply"] = {"status": int(reply.get("status", 200)),
                               "silence": bool(reply.get("silence", False))}
        self.server.recorder.write(record)
        return record

    def _demo_reply(self, reply, record):
        """The development server's own answer for a {"demo": name} reply."""
        if self.server.demo is None:
            raise ScenarioError("a demo reply needs --state-dir")
        request = dict(record, base="%s://127.0.0.1:%d" % ("https" if self.server.tls else "http",
                                                            self.server.server_address[1]))
        answer = self.server.demo.answer(reply["demo"], request)
        if answer is None:
            raise ScenarioError("unknown demo answer %r" % reply["demo"])
        return dict(answer, **{k: v for k, v in reply.items() if k != "demo"})

    def _hold(self):
        """Keeps the connection open without answering until the client
        closes it or the server stops."""
        self.close_connection = True
        try:
            self.wfile.flush()
        except OSError:
            return
        self.connection.settimeout(0.25)
        while not self.server.stopping.is_set():
            try:
                if not self.connection.recv(4096):
                    return
            except TimeoutError:
                continue
            except (OSError, ValueError):
                return

    def _body_of(self, reply):
        if "json" in reply:
            return json.dumps(reply["json"], ensure_ascii=False, separators=(",", ":")).encode("utf-8"), "application/json"
        if "body" in reply:
            return str(reply["body"]).encode("utf-8"), "text/plain; charset=utf-8"
        if "bodyBase64" in reply:
            return base64.b64decode(reply["bodyBase64"]), "application/octet-stream"
        if "file" in reply:
            path = reply["file"]
            if not os.path.isabs(path):
                path = os.path.join(self.server.scenario.base_dir, path)
            with open(path, "rb") as f:
                return f.read(), "application/octet-stream"
        return b"", None

    def _answer(self, reply):
        if "repeat" in reply:
            return self._answer_stream(reply, *repeated_body(reply["repeat"]))
        if "zip" in reply:
            data = zip_archive(reply["zip"])
            return self._answer_stream(reply, len(data), lambda: chunks_of(data), "application/zip")
        if "gzipZeros" in reply:
            # Sent whatever the request accepts, as a server that ignores
            # Accept-Encoding would.
            data = gzip_zeros(int(reply["gzipZeros"]))
            reply = dict(reply, headers=[("Content-Encoding", "gzip")] + headers_of(reply))
            return self._answer_stream(reply, len(data), lambda: chunks_of(data))
        body, ctype = self._body_of(reply)
        if "dripMs" in reply or reply.get("noLength"):
            return self._answer_stream(reply, len(body), lambda: chunks_of(body), ctype)
        headers = reply.get("headers", {})
        headers = list(headers.items()) if isinstance(headers, dict) else [tuple(h) for h in headers]
        names = {str(n).lower() for n, _ in headers}
        if "contentType" in reply:
            ctype = reply["contentType"]
        self.send_response(int(reply.get("status", 200)))
        if ctype and "content-type" not in names:
            self.send_header("Content-Type", ctype)
        if "content-length" not in names:
            self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(str(name), str(value))
        self.end_headers()
        if self.command == "HEAD":
            return
        stall = reply.get("stallAfterBytes")
        if stall is not None:
            self.wfile.write(body[:int(stall)])
            self._hold()
            return
        self.wfile.write(body)

    def _answer_stream(self, reply, length, pieces, ctype="application/octet-stream"):
        """Sends a body made while it goes out: pieces of a generated body,
        optionally dripped (dripBytes every dripMs) and without a length
        (noLength, or an endless body: the end of the connection ends the
        body). An endless body goes on until the client closes the
        connection or the server stops."""
        headers = reply.get("headers", {})
        headers = list(headers.items()) if isinstance(headers, dict) else [tuple(h) for h in headers]
        names = {str(n).lower() for n, _ in headers}
        self.send_response(int(reply.get("status", 200)))
        if "content-type" not in names:
            self.send_header("Content-Type", reply.get("contentType", ctype))
        if reply.get("noLength") or length is None:
            self.close_connection = True
            self.send_header("Connection", "close")
        elif "content-length" not in names:
            self.send_header("Content-Length", str(length))
        for name, value in headers:
            self.send_header(str(name), str(value))
        self.end_headers()
        if self.command == "HEAD":
            return
        drip = float(reply.get("dripMs", 0)) / 1000.0
        step = int(reply.get("dripBytes", 1)) if drip > 0 else None
        for piece in pieces():
            if self.server.stopping.is_set():
                self.close_connection = True
                return
            while piece:
                part, piece = (piece[:step], piece[step:]) if step else (piece, b"")
                self.wfile.write(part)
                if drip > 0:
                    self.wfile.flush()
                    if self.server.stopping.wait(drip):
                        self.close_connection = True
                        return
        self.wfile.flush()

    def _not_found(self, text, status=404):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def _handle(self):
        try:
            body = self._read_body()
        except (OSError, ValueError):
            self.close_connection = True
            return
        path = urlsplit(self.path).path
        try:
            route, reply = self.server.scenario.reply_for(self.command, path)
        except ScenarioError as e:
            self._record(body, None, {"status": 500})
            self._not_found(str(e), 500)
            return
        record = self._record(body, route, reply)
        if reply is None:
            self._not_found("no route for %s %s\n" % (self.command, path))
            return
        if "demo" in reply:
            try:
                reply = self._demo_reply(reply, record)
            except (ScenarioError, OSError, ValueError) as e:
                print("fakeserver: %s" % e, file=sys.stderr, flush=True)
                self._not_found("%s\n" % e, 500)
                return
        delay = float(reply.get("delayMs", 0)) / 1000.0
        if delay > 0 and self.server.stopping.wait(delay):
            self.close_connection = True
            return
        if reply.get("silence"):
            self._hold()
            return
        if reply.get("drop"):
            # The connection ends without a single byte of answer.
            self.close_connection = True
            return
        try:
            self._answer(reply)
        except OSError as e:
            if isinstance(e, FileNotFoundError):
                print("fakeserver: %s" % e, file=sys.stderr, flush=True)
            self.close_connection = True

    def do_GET(self):
        self._handle()

    do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = do_OPTIONS = do_GET


def headers_of(reply):
    headers = reply.get("headers", {})
    return list(headers.items()) if isinstance(headers, dict) else [tuple(h) for h in headers]


def chunks_of(data):
    for at in range(0, len(data), CHUNK):
        yield data[at:at + CHUNK]


def repeated_body(spec):
    """{"prefix", "fill", "count", "suffix"}: prefix + fill * count + suffix,
    made piece by piece so that gigabytes cost no memory. A negative count
    repeats the fill without end (the length is then None)."""
    prefix = str(spec.get("prefix", "")).encode("utf-8")
    fill = str(spec.get("fill", "x")).encode("utf-8") or b"x"
    count = int(spec.get("count", 0))
    suffix = str(spec.get("suffix", "")).encode("utf-8")
    per_chunk = max(1, CHUNK // len(fill))
    endless = count < 0

    def pieces():
        yield prefix
        block = fill * per_chunk
        if endless:
            while True:
                yield block
        left = count
        while left > 0:
            n = min(left, per_chunk)
            yield block if n == per_chunk else fill * n
            left -= n
        yield suffix
    if endless:
        return None, pieces
    return len(prefix) + len(fill) * count + len(suffix), pieces


def deflated_zeros(size):
    """The raw deflate stream and CRC-32 of `size` zero bytes, made in a few
    milliseconds per gigabyte: after a full flush the compressor forgets
    everything, so one flushed block of zeros stands for every other."""
    block = bytes(1024 * 1024)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    out = []
    crc = 0
    first = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    again = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    whole, rest = divmod(size, len(block))
    for i in range(whole):
        out.append(first if i == 0 else again)
        crc = zlib.crc32(block, crc)
    out.append(c.compress(bytes(rest)) + c.flush())
    crc = zlib.crc32(bytes(rest), crc)
    return b"".join(out), crc


def gzip_zeros(size):
    """A gzip member holding `size` zero bytes: about a thousandth of that
    size, made in milliseconds (see deflated_zeros)."""
    data, crc = deflated_zeros(size)
    return b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03" + data + struct.pack("<II", crc, size & 0xFFFFFFFF)


def zip_archive(spec):
    """{"entries": [{"name", "size", "declaredSize"}]}: a zip archive whose
    entries hold `size` zero bytes, deflated; `declaredSize` (when given) is
    the uncompressed size both headers state instead."""
    local = bytearray()
    central = bytearray()
    entries = spec.get("entries", [])
    for entry in entries:
        name = str(entry["name"]).encode("utf-8")
        size = int(entry.get("size", 0))
        declared = int(entry.get("declaredSize", size))
        data, crc = deflated_zeros(size)
        offset = len(local)
        fields = (20, 0, 8, 0, 0x5821, crc, len(data), declared, len(name), 0)
        local += b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", *fields) + name + data
        central += (b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 20, *fields, 0, 0, 0, 0, offset)
                    + name)
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(local), 0)
    return bytes(local + central + end)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    # A starting daemon sends several requests at once.
    request_queue_size = 64

    def handle_error(self, request, client_address):
        exc = sys.exc_info()[1]
        if self.verbose or not isinstance(exc, (OSError, ssl.SSLError)):
            print("fakeserver: connection from %s:%s failed: %r" % (client_address + (exc,)),
                  file=sys.stderr, flush=True)


def make_tls(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(cert, key)
    return ctx


def write_port(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


def main(argv=None):
    ap = argparse.ArgumentParser(
        description="Fake product server: answers HTTPS requests on 127.0.0.1 from a scenario file "
                    "and records every request.")
    ap.add_argument("--cert", help="server certificate (PEM)")
    ap.add_argument("--key", help="server private key (PEM)")
    ap.add_argument("--plain", action="store_true", help="serve plain HTTP instead of TLS")
    ap.add_argument("--scenario", help="scenario file (JSON); re-read whenever it changes")
    ap.add_argument("--log", help="append one JSON line per request to this file")
    ap.add_argument("--port", type=int, default=0, help="port to listen on (default: any free port)")
    ap.add_argument("--port-file", help="write the port to this file once listening (else to stdout)")
    ap.add_argument("--lifetime", type=float, default=120.0,
                    help="seconds until the server stops by itself (0: until SIGTERM/SIGINT)")
    ap.add_argument("--verbose", action="store_true", help="log every request to stderr")
    ap.add_argument("--state-dir", help="the development server's memory (accounts, libraries, "
                                        "uploads) for {\"demo\": ...} replies")
    ap.add_argument("--wl-tool", help="word-library tool that builds the demo libraries (with --state-dir)")
    args = ap.parse_args(argv)

    if not args.plain and not (args.cert and args.key):
        ap.error("--cert and --key are required unless --plain is given")
    tls = None if args.plain else make_tls(args.cert, args.key)

    server = Server(("127.0.0.1", args.port), Handler)
    server.tls = tls
    server.verbose = args.verbose
    server.stopping = threading.Event()
    server.scenario = Scenario(args.scenario)
    server.recorder = Recorder(args.log)
    server.demo = None
    if args.state_dir:
        import demoserver
        server.demo = demoserver.DemoState(args.state_dir, args.wl_tool)

    def stop(signum, frame):
        server.stopping.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    port = server.server_address[1]
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
    thread.start()
    if args.port_file:
        write_port(args.port_file, port)
    else:
        print(port, flush=True)
    print("fakeserver: listening on %s://127.0.0.1:%d" % ("http" if args.plain else "https", port),
          file=sys.stderr, flush=True)

    deadline = time.monotonic() + args.lifetime if args.lifetime > 0 else None
    expired = False
    while not server.stopping.wait(0.5):
        if deadline is not None and time.monotonic() >= deadline:
            expired = True
            break
    server.stopping.set()
    if expired:
        print("fakeserver: lifetime of %gs over, stopping" % args.lifetime, file=sys.stderr, flush=True)
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
