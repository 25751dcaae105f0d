#!/usr/bin/env python3
"""A loopback FTP relay that delays every byte by a fixed time each way.

ftp_delay_relay.py LISTEN_PORT UPSTREAM_PORT DELAY_MS

Forwards control connections to the FTP server on 127.0.0.1:UPSTREAM_PORT and
rewrites its passive replies (229 and 227) so that the data connections run
through the relay as well. Every chunk that arrives is sent on DELAY_MS
milliseconds later (a round trip takes twice that), without limiting the
throughput: a stand-in for a network with latency where no traffic shaper is
available. Runs until killed.
"""
import queue
import re
import socket
import sys
import threading
import time

DELAY = int(sys.argv[3]) / 1000.0 if len(sys.argv) > 3 else 0.01


def pump(src, dst, rewrite=None):
    """Copies src to dst, each chunk DELAY after it arrived."""
    chunks = queue.Queue()

    def sender():
        while True:
            due, data = chunks.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            try:
                dst.sendall(data)
            except OSError:
                break
        try:
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    thread = threading.Thread(target=sender, daemon=True)
    thread.start()
    pending = b""
    while True:
        try:
            data = src.recv(65536)
        except OSError:
            data = b""
        if not data:
            break
        if rewrite:
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                chunks.put((time.monotonic() + DELAY, rewrite(line + b"\n")))
        else:
            chunks.put((time.monotonic() + DELAY, data))
    if pending:
        chunks.put((time.monotonic() + DELAY, pending))
    chunks.put((0, None))
    thread.join()


def relay_pair(a, b, rewrite=None):
    threads = [threading.Thread(target=pump, args=(a, b), daemon=True),
               threading.Thread(target=pump, args=(b, a, rewrite), daemon=True)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    a.close()
    b.close()


def data_listener(upstream_port):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)

    def serve():
        client, _ = listener.accept()
        listener.close()
        server = socket.create_connection(("127.0.0.1", upstream_port))
        relay_pair(client, server)

    threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1]


def rewrite_reply(line):
    text = line.decode("latin-1")
    m = re.match(r"229 (.*)\(\|\|\|(\d+)\|\)", text)
    if m:
        port = data_listener(int(m.group(2)))
        return ("229 %s(|||%d|)\r\n" % (m.group(1), port)).encode("latin-1")
    m = re.match(r"227 .*\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", text)
    if m:
        port = data_listener(int(m.group(5)) * 256 + int(m.group(6)))
        return ("227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port // 256, port % 256)
                ).encode("latin-1")
    return line


def main():
    listen_port, upstream_port = int(sys.argv[1]), int(sys.argv[2])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", listen_port))
    listener.listen(16)
    while True:
        client, _ = listener.accept()
        server = socket.create_connection(("127.0.0.1", upstream_port))
        threading.Thread(target=relay_pair, args=(client, server, rewrite_reply),
                         daemon=True).start()


if __name__ == "__main__":
    main()
