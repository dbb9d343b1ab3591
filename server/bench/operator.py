#!/usr/bin/env python3
"""Figures of a running pindrift-scores as an operator sees it.

  operator.py idle PORT N ADDRESSES   N idle connections from ADDRESSES loopback
                                      addresses (127.0.1.x; half of them asked once
                                      and keep the connection), then a good client's
                                      latency from new addresses (127.0.2.x)
  operator.py slow PORT PID PATH      10 readers of PATH (a big file of --web-root)
                                      reading 64 KB every 50 ms for 6 s; the
                                      server's memory (PID) afterwards
  operator.py agree PORTS SECRET      12 submissions spread over the servers on
                                      PORTS (comma-separated, one database): the
                                      longest until every server shows each one

Raise the open-file limit (ulimit -n) for big idle floods, on both sides.
"""
import resource
import socket
import sys
import time
import urllib.parse
import urllib.request


def idle(port, n, addresses):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    held = []
    for i in range(n):
        s = socket.socket()
        s.bind(("127.0.1.%d" % (i % addresses + 1), 0))
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        held.append(s)
    time.sleep(0.5)
    for i, s in enumerate(held):
        if i % 2:
            try:
                s.send(b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n")
            except OSError:
                pass
    time.sleep(0.3)
    took, failed = [], 0
    for k in range(30):
        t = time.monotonic()
        c = socket.socket()
        c.bind(("127.0.2.%d" % (k % 200 + 1), 0))
        c.settimeout(20)
        try:
            c.connect(("127.0.0.1", port))
            c.send(b"GET /games/highscores/get-scores.php?id=29 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            if not c.recv(100).startswith(b"HTTP/1.1 200"):
                failed += 1
        except OSError:
            failed += 1
        took.append((time.monotonic() - t) * 1000)
        c.close()
        time.sleep(0.1)
    took.sort()
    print("%d idle from %d addresses: good client p50 %.1f ms, max %.1f ms, failed %d of 30"
          % (n, addresses, took[15], took[-1], failed))


def status(pid, key):
    with open("/proc/%s/status" % pid) as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1])
    return -1


def slow(port, pid, path):
    readers = []
    for _ in range(10):
        c = socket.socket()
        c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        c.connect(("127.0.0.1", port))
        c.send(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path).encode())
        readers.append(c)
    got = 0
    t = time.monotonic()
    while time.monotonic() - t < 6:
        for c in readers:
            got += len(c.recv(65536))
        time.sleep(0.05)
    print("10 slow readers: %d MB read in all; server VmRSS %d kB, peak VmHWM %d kB"
          % (got // 1000000, status(pid, "VmRSS:"), status(pid, "VmHWM:")))


def agree(ports, secret):
    def table(p):
        return urllib.request.urlopen("http://127.0.0.1:%d/games/highscores/get-scores.php?id=29" % p).read().decode()
    worst, missed = 0.0, 0
    for k in range(12):
        count = 500000 + k
        form = {"secretKey": secret, "playerName": "T%d" % k, "gameScore": str(count), "gameId": "29",
                "uid": "AGREE%d" % k, "pl": "2"}
        t = time.monotonic()
        urllib.request.urlopen("http://127.0.0.1:%d/games/highscores/submit-score.php" % ports[k % len(ports)],
                               urllib.parse.urlencode(form).encode()).read()
        line = "AGREE%d,T%d,%d" % (k, k, count)
        while not all(table(p).startswith(line) for p in ports):
            if time.monotonic() - t > 5:
                missed += 1
                break
            time.sleep(0.01)
        worst = max(worst, time.monotonic() - t)
    print("%d servers, 12 writes spread over them: every server shows each within %.2f s at worst; "
          "%d not seen by all within 5 s" % (len(ports), worst, missed))


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "idle" and len(sys.argv) == 5:
        idle(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
    elif what == "slow" and len(sys.argv) == 5:
        slow(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    elif what == "agree" and len(sys.argv) == 4:
        agree([int(p) for p in sys.argv[2].split(",")], sys.argv[3])
    else:
        sys.exit(__doc__)
