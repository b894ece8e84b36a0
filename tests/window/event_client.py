#!/usr/bin/python3
"""A client of the event door written with nothing but Python's socket module, as a user's stimulus
program would be. Prints what it received, one reply per line, or what happened to it.

Usage: event_client.py PORT MODE [ARGS]
  lines LINE...     sends each line (and its "\\n") after the reply to the one before, 0.3 s apart
  raw HEXBYTES N    sends the bytes at once, prints N replies
  flood N           sends N marks at once, prints every reply
  silent            sends "STATUS" lines and never reads; prints "dropped" once the program drops it
  other ADDRESS     tries to connect to ADDRESS (a non-loopback address of this computer)
  closed            tries to connect to 127.0.0.1
"""

import socket
import sys
import time


def replies(sock, n):
    got = b""
    while got.count(b"\n") < n:
        chunk = sock.recv(65536)
        if not chunk:
            break
        got += chunk
    for line in got.decode("utf-8").splitlines()[:n]:
        print(line, flush=True)


def main():
    port, mode, args = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    if mode in ("other", "closed"):
        host = args[0] if mode == "other" else "127.0.0.1"
        try:
            socket.create_connection((host, port), timeout=5).close()
            print("connected")
        except OSError as e:
            print("refused %s" % type(e).__name__)
        return
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # A small receive window, so that unread replies pile up on the program's side soon.
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.settimeout(20)
    sock.connect(("127.0.0.1", port))
    if mode == "lines":
        for line in args:
            sock.sendall(line.encode("utf-8") + b"\n")
            replies(sock, 1)
            time.sleep(0.3)
    elif mode == "raw":
        sock.sendall(bytes.fromhex(args[0]))
        replies(sock, int(args[1]))
    elif mode == "flood":
        n = int(args[0])
        sock.sendall(b"".join(b"MARK flood %d\n" % i for i in range(n)))
        replies(sock, n)
    elif mode == "silent":
        block = b"STATUS\n" * 4096
        try:
            for _ in range(2000):
                sock.sendall(block)
            print("never dropped")
        except OSError:
            print("dropped")
    sock.close()


main()
