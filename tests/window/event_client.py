#!/usr/bin/python3
"""A client of the event door written with nothing but Python's socket module, as a user's stimulus
program would be. Prints what it received, one reply per line, or what happened to it.

Usage: event_client.py PORT MODE [ARGS]
  lines LINE...      sends each line (and its "\\n") after the reply to the one before, 0.3 s apart
  raw HEXBYTES N     sends the bytes at once, prints N replies
  flood N            sends N marks at once, prints every reply
  halfclose LINE...  sends the lines at once and shuts its sending side; prints every reply, then
                     "end" when the program closed the connection
  pipeline N PAUSE   sends N "STATUS" lines at once, reads nothing for PAUSE s, then prints how many
                     replies came and how many of them were STATUS replies
  stall              sends "STATUS" lines without reading until the program stops taking them; prints
                     "held", then reads and prints how many of its complete lines were answered
  silent             sends "STATUS" lines and never reads; prints "held" once the program stops
                     taking them, asks for 61 s of the program's time ("advance"), then prints
                     "closed" when the program closed the connection (still without reading)
  crowd N            keeps N connections idle; one more connects and asks STATUS; then asks for 59 s
                     of the program's time, asks STATUS again on the last, asks for 2 s more: prints
                     what each of the N received before its end
  polite N           marks every 0.5 s beside a client marking in a tight loop; prints the polite
                     client's N replies and how the loop's were answered
  other ADDRESS      tries to connect to ADDRESS (a non-loopback address of this computer)
  closed             tries to connect to 127.0.0.1

"advance MS" asks the test to move the program's clock on by MS ms; the test answers with a line.
"""

import collections
import socket
import sys
import threading
import time


def read_lines(sock, n):
    got = b""
    while got.count(b"\n") < n:
        chunk = sock.recv(65536)
        if not chunk:
            break
        got += chunk
    return got.decode("utf-8").splitlines()[:n]


def replies(sock, n):
    for line in read_lines(sock, n):
        print(line, flush=True)


def until_end(sock):
    """Everything the program sends until it closes the connection."""
    got = b""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            got += chunk
    except ConnectionResetError:
        pass
    return got.decode("utf-8")


def advance(ms):
    print("advance %d" % ms, flush=True)
    sys.stdin.readline()


def connect(port, rcvbuf=None):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    sock.settimeout(20)
    sock.connect(("127.0.0.1", port))
    return sock


def polite(port, n):
    stop = threading.Event()
    loop_replies = collections.Counter()

    def loop():
        sock = connect(port)
        f = sock.makefile("rb")
        while not stop.is_set():
            sock.sendall(b"MARK loop\n" * 50)
            for _ in range(50):
                reply = f.readline().decode("utf-8").strip()
                loop_replies["OK" if reply.startswith("OK ") else reply] += 1
        sock.close()

    looper = threading.Thread(target=loop)
    looper.start()
    sock = connect(port)
    f = sock.makefile("rb")
    for k in range(n):
        time.sleep(0.5)
        sock.sendall(b"MARK polite %d\n" % k)
        print(f.readline().decode("utf-8").strip(), flush=True)
    stop.set()
    looper.join()
    sock.close()
    for reply, count in sorted(loop_replies.items()):
        print("loop %s: %d" % (reply, count), flush=True)


def crowd(port, n):
    idle = [connect(port) for _ in range(n)]
    time.sleep(0.3)
    last = connect(port)
    last.sendall(b"STATUS\n")
    print("newcomer " + read_lines(last, 1)[0], flush=True)
    advance(59000)
    last.sendall(b"STATUS\n")
    print("newcomer again " + read_lines(last, 1)[0], flush=True)
    advance(2000)
    for k, sock in enumerate(idle):
        print("idle %d %s" % (k, until_end(sock).strip() or "-"), flush=True)
    last.sendall(b"STATUS\n")
    print("newcomer still " + read_lines(last, 1)[0], flush=True)
    last.close()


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
    if mode == "polite":
        polite(port, int(args[0]))
        return
    if mode == "crowd":
        crowd(port, int(args[0]))
        return
    # A small receive window, so that unread replies pile up on the program's side soon (the stalling
    # client reads them all in the end, which a small window makes slow).
    sock = connect(port, rcvbuf=None if mode == "stall" else 4096)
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
    elif mode == "halfclose":
        sock.sendall(b"".join(line.encode("utf-8") + b"\n" for line in args))
        sock.shutdown(socket.SHUT_WR)
        for line in until_end(sock).splitlines():
            print(line, flush=True)
        print("end", flush=True)
    elif mode == "pipeline":
        n, pause = int(args[0]), float(args[1])
        sock.sendall(b"STATUS\n" * n)
        time.sleep(pause)
        lines = read_lines(sock, n)
        print("%d replies, %d STATUS" % (len(lines), sum(1 for l in lines if l.startswith("STATUS "))), flush=True)
    elif mode == "stall":
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        sent = send_until_held(sock)
        print("held", flush=True)
        sock.setblocking(True)
        sock.settimeout(20)
        lines = read_lines(sock, sent // len(b"STATUS\n"))
        print("%d of %d answered" % (sum(1 for l in lines if l.startswith("STATUS ")), sent // len(b"STATUS\n")),
              flush=True)
    elif mode == "silent":
        send_until_held(sock)
        print("held", flush=True)
        advance(61000)
        # Reading now would make the connection busy again: the client watches its state instead.
        print("closed" if closed_by_peer(sock, 20) else "still open", flush=True)
    sock.close()


def closed_by_peer(sock, seconds):
    """Whether the program closes the connection within the time, seen without reading from it."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        # tcpi_state: TCP_CLOSE (7) after a reset, TCP_CLOSE_WAIT (8) after the program's end.
        if sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 8)[0] in (7, 8):
            return True
        time.sleep(0.05)
    return False


def send_until_held(sock):
    """Sends "STATUS" lines until the program takes none for 2 s; returns the bytes it took."""
    sock.setblocking(False)
    block = b"STATUS\n" * 4096
    pending = b""
    total = 0
    last_progress = time.monotonic()
    while time.monotonic() - last_progress < 2:
        if not pending:
            pending = block
        try:
            sent = sock.send(pending)
            pending = pending[sent:]
            total += sent
            last_progress = time.monotonic()
        except BlockingIOError:
            time.sleep(0.01)
    return total


main()
