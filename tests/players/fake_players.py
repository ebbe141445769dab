#!/usr/bin/env python3
"""Stand-ins for the network players, for tests: Python standard library only.

    fake_players.py --kind audiotron|slim --port PORT --record FILE [--chunked]
                    [--reply TEXT ...]

Listens on 127.0.0.1 on the port the test chose and prints "ready" once it does. One request
per connection, each on a thread of its own:
  audiotron: the request runs to its blank line ("\\r\\n\\r\\n"); the reply is an HTTP/1.0
             answer (--chunked: an HTTP/1.1 answer with one chunk);
  slim:      the request is one line ending in "\\n"; the reply is an HTTP/1.0 answer.
--reply: the reply bodies in request order, the last one repeating (default "Error:0" for
the audiotron and "ok" for slim). Two words act instead of a body: "SILENT" reads the request
and never answers (the connection stays open until the client gives up), "CLOSE" closes
without a reply, "HUGE" answers "Error:0" followed by 1 MiB of "x".
--record: each request's bytes are appended as one line of hex digits, in arrival order.
"""

import argparse
import socket
import sys
import threading

MAX_REQUEST = 64 * 1024


def read_request(conn, end):
    data = b""
    while end not in data and len(data) < MAX_REQUEST:
        piece = conn.recv(4096)
        if not piece:
            break
        data += piece
    return data


def reply_bytes(body, chunked):
    payload = body.encode("utf-8")
    if chunked:
        return (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
                + b"%x\r\n" % len(payload) + payload + b"\r\n0\r\n\r\n")
    return b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + payload


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kind", choices=["audiotron", "slim"], required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--chunked", action="store_true")
    parser.add_argument("--reply", nargs="*", default=None)
    args = parser.parse_args()
    replies = args.reply or (["Error:0"] if args.kind == "audiotron" else ["ok"])
    end = b"\r\n\r\n" if args.kind == "audiotron" else b"\n"

    lock = threading.Lock()
    state = {"count": 0}
    held = []

    def serve(conn):
        conn.settimeout(30)
        try:
            request = read_request(conn, end)
            with lock:
                index = state["count"]
                state["count"] += 1
                with open(args.record, "a") as record:
                    record.write(request.hex() + "\n")
            reply = replies[min(index, len(replies) - 1)]
            if reply == "SILENT":
                held.append(conn)
                return
            if reply == "HUGE":
                reply = "Error:0" + "x" * (1 << 20)
            if reply != "CLOSE":
                conn.sendall(reply_bytes(reply, args.chunked))
            conn.close()
        except OSError:
            conn.close()

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(16)
    print("ready", flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
