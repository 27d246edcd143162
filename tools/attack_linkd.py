#!/usr/bin/env python3
"""Drives lumerin-linkd through faults and attacks, on 127.0.0.1 only.

The service is started, seeded and stopped through tools/serve_linkd.py.
Subcommands (each bounded in count and time, each prints a PASS or FAIL line
and exits 1 on FAIL):
  crash LINKD DB KILLS           kills the service at random moments during
                                 creates, restarts it, checks no answered code
                                 is lost
  diskfull LINKD DIR             fills the file system of DIR (a small tmpfs)
                                 and checks errors, queries, recovery
  attack HOST SECONDS            slow and hostile clients, until SECONDS pass
  measure HOST SECONDS CODES MS  well-formed queries and creates from four
                                 other addresses (127.0.0.2-5); FAIL on an
                                 error or a p99 latency above MS
  enumerate HOST SECONDS CODES   guesses codes from one address as fast as it
                                 is answered; FAIL when more than the miss
                                 limit's burst plus rate is answered, or when
                                 a client on another address is refused
  bodies HOST PID COUNT          holds COUNT connections, each with part of a
                                 64 KiB body; FAIL when the service grows by
                                 more than its body budget and then some
  vanish LINKD DIR               deletes the database during creates; FAIL
                                 when a create sent afterwards gets a code
  flood HOST PID SHAPE CODES     idle connections (no request) from several
                                 addresses, SHAPE "3x800" (addresses x
                                 connections from each, 127.0.0.2 on), held
                                 for 5 s while 127.0.0.9 looks stored codes
                                 up; FAIL when /healthz is not answered
                                 within 5 s of the flood's end or the
                                 service still holds the flood's descriptors
  hog HOST SECONDS CODES         300 connections of 127.0.0.2 declaring
                                 64 KiB bodies, one reopened every 1/150 s,
                                 while 127.0.0.3 creates and looks stored
                                 codes up; FAIL when 127.0.0.3 is refused
  forge HOST COUNT               behind a proxy at HOST that appends its own
                                 X-Forwarded-For line: COUNT guesses from
                                 127.0.0.2, each forging a fresh address, then
                                 127.0.0.3 forging 127.0.0.4 until refused and
                                 five queries of 127.0.0.4's own; FAIL when a
                                 forged header escapes the miss limit or
                                 spends another address's allowance
"""

import asyncio
import http.client
import os
import random
import resource
import socket
import sys
import threading
import time

from serve_linkd import Client, Linkd, fail, long_url


# --- crash ------------------------------------------------------------------

def crash(binary, db, kills):
    """Kills the service `kills` times during a stream of creates."""
    log = db + ".log"
    answered = {}  # code -> long URL, every create answered with a code
    reused = []  # codes answered for two different long URLs
    lock = threading.Lock()
    attempts = [0]
    number = [0]
    deadline = time.time() + 600
    for kill in range(kills):
        if time.time() > deadline:
            fail("crash: out of time after %d kills" % kill)
        linkd = Linkd(binary, db, log)
        stop = threading.Event()

        def stream():
            client = Client(linkd.host, timeout=2.0)
            while not stop.is_set():
                with lock:
                    number[0] += 1
                    mine = number[0]
                    attempts[0] += 1
                url = long_url(7, mine, random.choice((64, 600, 1812)))
                code = client.create(url)
                if code is not None:
                    with lock:
                        if code in answered and answered[code] != url:
                            reused.append(code)
                        answered[code] = url

        threads = [threading.Thread(target=stream) for _ in range(4)]
        for thread in threads:
            thread.start()
        time.sleep(random.uniform(0.05, 0.6))
        linkd.kill()
        stop.set()
        for thread in threads:
            thread.join()

    linkd = Linkd(binary, db, log)
    try:
        client = Client(linkd.host)
        lost = [code for code, url in answered.items() if client.query(code) != url]
    finally:
        linkd.stop()
    print("crash: %d kills, %d create attempts, %d answered with a code, %d lost"
          % (kills, attempts[0], len(answered), len(lost)))
    if reused:
        fail("crash: codes handed out twice: %s" % reused[:5])
    if lost:
        fail("crash: lost codes, first ones: %s" % lost[:5])
    if not answered:
        fail("crash: no create was ever answered")
    print("PASS: every answered code resolves to its long URL after %d kills" % kills)


# --- disk full --------------------------------------------------------------

def free_bytes(path):
    stats = os.statvfs(path)
    return stats.f_bavail * stats.f_frsize


def diskfull(binary, directory):
    """Fills the file system of `directory` and checks the service's answers."""
    db = os.path.join(directory, "links.db")
    filler = os.path.join(directory, "filler")
    log = os.path.join(os.path.dirname(directory), "diskfull-linkd.log")
    linkd = Linkd(binary, db, log)
    client = Client(linkd.host)
    stored = {}
    problems = []
    try:
        for number in range(200):
            url = long_url(1, number, 1812)
            code = client.create(url)
            if code is None:
                fail("diskfull: create refused while space was free")
            stored[code] = url
        # Leave about 256 KiB free, then create until the service refuses.
        with open(filler, "wb") as out:
            while free_bytes(directory) > 256 * 1024 + (1 << 20):
                out.write(b"\0" * (1 << 20))
            out.write(b"\0" * max(0, free_bytes(directory) - 256 * 1024))
        print("diskfull: %d KiB left free" % (free_bytes(directory) // 1024))
        successes_when_full, refusals = 0, 0
        deadline = time.time() + 60
        number = 1000
        while refusals < 200 and time.time() < deadline and number < 20000:
            url = long_url(2, number, 1812)
            number += 1
            code = client.create(url)
            if code is None:
                refusals += 1
            else:
                stored[code] = url
                successes_when_full += 1
        if not linkd.alive():
            problems.append("the service died while the disk was full")
        print("diskfull: %d creates answered with a code before the disk was full, "
              "%d refused once full" % (successes_when_full, refusals))
        if refusals == 0:
            problems.append("no create was refused on a full disk")
        unreadable = [code for code, url in stored.items() if client.query(code) != url]
        print("diskfull: %d of %d stored codes readable while full"
              % (len(stored) - len(unreadable), len(stored)))
        if unreadable:
            problems.append("%d stored codes unreadable while full" % len(unreadable))

        os.remove(filler)
        recovered = None
        for attempt in range(50):
            url = long_url(3, attempt, 1812)
            code = client.create(url)
            if code is not None:
                stored[code] = url
                recovered = attempt
                break
            time.sleep(0.1)
        if recovered is None:
            problems.append("creates still refused after space returned")
        else:
            print("diskfull: creates succeed again after %d refused retries" % recovered)
    finally:
        linkd.stop()

    linkd = Linkd(binary, db, log)
    try:
        client = Client(linkd.host)
        lost = [code for code, url in stored.items() if client.query(code) != url]
    finally:
        linkd.stop()
    print("diskfull: after a restart %d of %d answered codes resolve"
          % (len(stored) - len(lost), len(stored)))
    if lost:
        problems.append("%d answered codes lost" % len(lost))
    if problems:
        fail("diskfull: " + "; ".join(problems))
    print("PASS: full disk refused creates, kept queries and stored links, recovered")


# --- hostile clients --------------------------------------------------------

async def slow_headers(host, port, until):
    """Sends a request head one byte a second, reconnecting when cut off."""
    head = (b"POST /query.php HTTP/1.1\r\nHost: x\r\nX-Slow: "
            + b"s" * 20000 + b"\r\n\r\n")
    while time.time() < until:
        try:
            _, writer = await asyncio.open_connection(host, port)
            for byte in head:
                if time.time() >= until:
                    break
                writer.write(bytes([byte]))
                await writer.drain()
                await asyncio.sleep(1)
            writer.close()
        except OSError:
            await asyncio.sleep(1)


async def huge_headers(host, port, until):
    """Requests with a 100 KB header, again and again."""
    head = (b"POST /query.php HTTP/1.1\r\nHost: x\r\nX-Huge: " + b"h" * 100000
            + b"\r\nContent-Length: 0\r\n\r\n")
    while time.time() < until:
        try:
            reader, writer = await asyncio.open_connection(host, port)
            writer.write(head)
            await writer.drain()
            await asyncio.wait_for(reader.read(4096), 5)
            writer.close()
        except (OSError, asyncio.TimeoutError):
            pass
        await asyncio.sleep(0.05)


async def endless_body(host, port, until, chunked):
    """A body that never ends: endless chunks, or a declared length never met."""
    if chunked:
        head = b"POST /create.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
        piece = b"400\r\n" + b"u" * 1024 + b"\r\n"
    else:
        head = b"POST /create.php HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\nurl="
        piece = b"u"
    while time.time() < until:
        try:
            _, writer = await asyncio.open_connection(host, port)
            writer.write(head)
            while time.time() < until:
                writer.write(piece)
                await writer.drain()
                await asyncio.sleep(0.01 if chunked else 1)
            writer.close()
        except OSError:
            await asyncio.sleep(0.5)


async def garbage(host, port, until, seed):
    """Pipelined garbage: random bytes and broken requests, as fast as taken."""
    chance = random.Random(seed)
    while time.time() < until:
        try:
            reader, writer = await asyncio.open_connection(host, port)
            for _ in range(200):
                if time.time() >= until:
                    break
                junk = bytes(chance.randrange(256) for _ in range(512))
                writer.write(junk + b"\r\n\r\nGET / HTTP/1.1\r\n\r\nPOST /create.php HTTP/9\r\n"
                             + b"Content-Length: -1\r\n\r\n" + junk)
                await writer.drain()
                await asyncio.sleep(0.01)
            writer.close()
        except OSError:
            await asyncio.sleep(0.2)


async def attack_all(host, seconds):
    address, port = host.rsplit(":", 1)
    until = time.time() + seconds
    tasks = [slow_headers(address, port, until) for _ in range(500)]
    tasks += [huge_headers(address, port, until) for _ in range(10)]
    tasks += [endless_body(address, port, until, chunked) for chunked in (True, False)
              for _ in range(10)]
    tasks += [garbage(address, port, until, seed) for seed in range(10)]
    await asyncio.gather(*tasks, return_exceptions=True)


def attack(host, seconds):
    asyncio.run(attack_all(host, seconds))
    print("attack: 500 slow-header, 10 huge-header, 20 endless-body, 10 garbage clients "
          "for %d s" % seconds)


def measure(host, seconds, codes_path, bound_ms):
    """Well-formed queries (90 %) and creates (10 %) from four clients."""
    with open(codes_path) as source:
        codes = [line.strip() for line in source if line.strip()]
    latencies, errors = [], [0]
    lock = threading.Lock()
    until = time.time() + seconds

    def work(worker):
        # Each from an address of its own, none the attack's: the rate limits
        # are per address, and a good client must not pay for an attacker's
        # requests (nor four fast clients share one address's budget).
        client = Client(host, timeout=5.0, source="127.0.0.%d" % (2 + worker))
        chance = random.Random(worker)
        number = 0
        while time.time() < until:
            number += 1
            start = time.perf_counter()
            if chance.random() < 0.1:
                ok = client.create(long_url(worker + 100, number, 600)) is not None
            else:
                ok = client.query(chance.choice(codes)) is not None
            took = (time.perf_counter() - start) * 1000
            with lock:
                latencies.append(took)
                if not ok:
                    errors[0] += 1
            time.sleep(0.005)

    threads = [threading.Thread(target=work, args=(worker,)) for worker in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    latencies.sort()
    if not latencies:
        fail("measure: no request completed")
    p50 = latencies[len(latencies) // 2]
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    print("measure: %d requests, %d errors, latency ms p50 %.2f p99 %.2f max %.2f"
          % (len(latencies), errors[0], p50, p99, latencies[-1]))
    if errors[0] or p99 > bound_ms:
        fail("measure: errors or p99 above %d ms" % bound_ms)
    print("PASS: well-formed clients answered within %d ms p99, no errors" % bound_ms)


# --- limits -----------------------------------------------------------------

def enumerate_codes(host, seconds, codes_path):
    """Four keep-alive clients on 127.0.0.1 guess codes; one on 127.0.0.2 looks
    up stored codes once a second."""
    with open(codes_path) as source:
        codes = [line.strip() for line in source if line.strip()]
    counts = {}
    good = {"asked": 0, "refused": 0}
    lock = threading.Lock()
    start = time.time()
    until = start + seconds

    def guess(worker):
        client = Client(host, timeout=5.0)
        chance = random.Random(worker)
        while time.time() < until:
            code = "".join(chance.choice("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                           for _ in range(5))
            status, _ = client.post("/query.php", "tinyurl=" + code)
            with lock:
                counts[status] = counts.get(status, 0) + 1

    def look_up():
        client = Client(host, timeout=5.0, source="127.0.0.2")
        while time.time() < until:
            found = client.query(random.choice(codes)) is not None
            with lock:
                good["asked"] += 1
                good["refused"] += 0 if found else 1
            time.sleep(1)

    threads = [threading.Thread(target=guess, args=(worker,)) for worker in range(4)]
    threads.append(threading.Thread(target=look_up))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    took = time.time() - start
    answered = counts.get(404, 0) + counts.get(200, 0)
    print("enumerate: %d guesses in %.1f s: %d answered (%d found), %d refused 429, other %s"
          % (sum(counts.values()), took, answered, counts.get(200, 0), counts.get(429, 0),
             {k: v for k, v in counts.items() if k not in (200, 404, 429)}))
    print("enumerate: %.2f codes answered a second; the good client on another address: "
          "%d of %d look-ups refused" % (answered / took, good["refused"], good["asked"]))
    # The default miss limit: 60 at once, then one a second.
    if answered > 60 + took + 2 or good["refused"]:
        fail("enumerate: more guesses answered than the miss limit allows, "
             "or a good client refused")
    print("PASS: guessing is held to the miss limit; another address is unaffected")


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def bodies(host, pid, count):
    """COUNT connections each declare a 64 KiB body and send 60,000 bytes of it."""
    address, port = host.rsplit(":", 1)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, count + 64)), hard))
    before = resident_kb(pid)
    sockets, refused = [], 0
    head = (b"POST /create.php HTTP/1.1\r\nHost: x\r\nContent-Length: 65536\r\n\r\nurl="
            + b"u" * 59996)
    for number in range(count):
        # From eight addresses, each under the per-address connection limit.
        connection = socket.create_connection((address, int(port)), timeout=1,
                                              source_address=("127.0.0.%d" % (2 + number % 8), 0))
        try:
            connection.sendall(head)
        except OSError:
            refused += 1
        sockets.append(connection)
    time.sleep(1)
    held = resident_kb(pid)
    for connection in sockets:
        connection.setblocking(False)
        try:
            if connection.recv(4096).startswith(b"HTTP/1.1 503"):
                refused += 1
        except OSError:
            pass
    for connection in sockets:
        connection.close()
    time.sleep(1)
    after = resident_kb(pid)
    print("bodies: %d connections with 60,000 of 65,536 bytes sent: %d refused; resident "
          "memory %d kB before, %d kB while held, %d kB after" % (count, refused, before, held,
                                                                 after))
    # The 16 MiB budget, the connections' own 16 KiB pools and slack.
    if held - before > 16 * 1024 + count * 20 + 8 * 1024:
        fail("bodies: memory grew past the body budget")
    print("PASS: bodies in flight stay within the budget")


def vanish(binary, directory):
    """Streams creates, deletes the database file, and checks every create sent
    afterwards is refused."""
    db = os.path.join(directory, "vanish.db")
    log = os.path.join(directory, "vanish-linkd.log")
    service = Linkd(binary, db, log)
    try:
        sent = []
        lock = threading.Lock()
        stop = threading.Event()

        def stream(worker):
            client = Client(service.host)
            number = 0
            while not stop.is_set():
                number += 1
                at = time.monotonic()
                status, code = client.create_answer(long_url(worker + 200, number, 600))
                with lock:
                    sent.append((at, status))

        threads = [threading.Thread(target=stream, args=(worker,)) for worker in range(4)]
        for thread in threads:
            thread.start()
        time.sleep(1)
        os.remove(db)
        removed = time.monotonic()
        time.sleep(1)
        stop.set()
        for thread in threads:
            thread.join()
        before = sum(1 for at, status in sent if at <= removed and status == 200)
        after = [status for at, status in sent if at > removed]
        coded = after.count(200)
        health = http.client.HTTPConnection(*service.host.rsplit(":", 1), timeout=5)
        health.request("GET", "/healthz")
        healthz = health.getresponse().status
        print("vanish: %d creates answered with a code before the file was deleted; "
              "%d sent after: %d answered with a code, %d refused 503; /healthz %d"
              % (before, len(after), coded, after.count(503), healthz))
    finally:
        service.stop()
    if coded or not after or healthz != 503:
        fail("vanish: a create was answered with a code the deleted file took with it")
    print("PASS: no create sent after the file went was answered with a code")


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def healthz_status(host, timeout):
    try:
        connection = http.client.HTTPConnection(*host.rsplit(":", 1), timeout=timeout)
        connection.request("GET", "/healthz")
        return connection.getresponse().status
    except (OSError, http.client.HTTPException):
        return 0


def flood(host, pid, shape, codes_path):
    """Idle connections from several addresses; look-ups from another one."""
    with open(codes_path) as source:
        codes = [line.strip() for line in source if line.strip()]
    addresses, each = (int(part) for part in shape.split("x"))
    address, port = host.rsplit(":", 1)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, addresses * each + 256)), hard))
    before = descriptors(pid)
    held = []
    failed_connects = 0
    for number in range(each):
        for source in range(addresses):
            connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            connection.settimeout(2)
            try:
                connection.bind(("127.0.0.%d" % (2 + source), 0))
                connection.connect((address, int(port)))
                held.append(connection)
            except OSError:
                failed_connects += 1
                connection.close()
    # Look-ups from another address while the flood holds its connections.
    asked, answered = 0, 0
    until = time.time() + 5
    while time.time() < until:
        client = Client(host, timeout=2.0, source="127.0.0.9")
        asked += 1
        answered += 1 if client.query(random.choice(codes)) is not None else 0
        if client.connection is not None:
            client.connection.close()
        time.sleep(0.05)
    during = descriptors(pid)
    for connection in held:
        connection.close()
    ended = time.monotonic()
    status = 0
    while status != 200 and time.monotonic() - ended < 5:
        status = healthz_status(host, 1)
    healthy_after = time.monotonic() - ended
    after = during
    while time.monotonic() - ended < 10:
        after = descriptors(pid)
        if after <= before + 8:
            break
        time.sleep(0.1)
    print("flood %s: %d connections held (%d refused at connect); service descriptors "
          "%d before, %d during, %d after; look-ups from another address: %d of %d "
          "answered; /healthz %d %.2f s after the flood ended"
          % (shape, len(held), failed_connects, before, during, after, answered, asked,
             status, healthy_after))
    if status != 200 or after > before + 8:
        fail("flood %s: the service did not recover" % shape)
    print("PASS: the service recovered from the %s flood" % shape)


def hog(host, seconds, codes_path):
    """One address holds declared bodies; another creates and queries."""
    with open(codes_path) as source:
        codes = [line.strip() for line in source if line.strip()]
    address, port = host.rsplit(":", 1)
    head = (b"POST /create.php HTTP/1.1\r\nHost: x\r\nContent-Length: 65536\r\n\r\nurl="
            + b"u" * 1000)
    until = time.time() + seconds
    counts = {"create": {}, "query": {}}
    lock = threading.Lock()

    def other():
        client = Client(host, timeout=5.0, source="127.0.0.3")
        number = 0
        while time.time() < until:
            number += 1
            status, _ = client.create_answer(long_url(300, number, 1812))
            status_q, _ = client.post("/query.php", "tinyurl=" + random.choice(codes))
            with lock:
                counts["create"][status] = counts["create"].get(status, 0) + 1
                counts["query"][status_q] = counts["query"].get(status_q, 0) + 1
            time.sleep(0.1)

    def open_holder():
        connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        connection.settimeout(1)
        try:
            connection.bind(("127.0.0.2", 0))
            connection.connect((address, int(port)))
            connection.sendall(head)
        except OSError:
            pass
        return connection

    holders = [open_holder() for _ in range(300)]
    thread = threading.Thread(target=other)
    thread.start()
    reopened = 0
    while time.time() < until:
        holders[reopened % 300].close()
        holders[reopened % 300] = open_holder()
        reopened += 1
        time.sleep(1 / 150)
    thread.join()
    for connection in holders:
        connection.close()

    def describe(kind, plural):
        got = counts[kind]
        return "%d %s, %d answered 200, %d refused 503, other %s" % (
            sum(got.values()), plural, got.get(200, 0), got.get(503, 0),
            {k: v for k, v in got.items() if k not in (200, 503)})
    print("hog: 300 connections of 127.0.0.2 with declared 64 KiB bodies, %d reopened in "
          "%d s; 127.0.0.3: %s; %s" % (reopened, seconds, describe("create", "creates"), describe("query", "queries")))
    if counts["create"].get(200, 0) != sum(counts["create"].values()) or \
            counts["query"].get(200, 0) != sum(counts["query"].values()):
        fail("hog: another address was refused while one held bodies")
    print("PASS: one address holding bodies leaves another served")


def forged_query(client, code, forged):
    """The status of one query with a forged X-Forwarded-For header line."""
    try:
        if client.connection is None:
            client.connection = http.client.HTTPConnection(
                client.address, client.port, timeout=client.timeout,
                source_address=(client.source, 0))
        headers = {"Content-Type": "application/x-www-form-urlencoded"}
        if forged:
            headers["X-Forwarded-For"] = forged
        client.connection.request("POST", "/query.php", "tinyurl=" + code, headers)
        answer = client.connection.getresponse()
        answer.read()
        return answer.status
    except (OSError, http.client.HTTPException):
        client.connection = None
        return 0


def forge(host, count):
    """Forged X-Forwarded-For headers through a proxy in front of the service."""
    guesser = Client(host, source="127.0.0.2")
    statuses = {}
    start = time.time()
    for number in range(count):
        forged = "10.%d.%d.%d" % (number >> 16 & 255, number >> 8 & 255, number & 255)
        status = forged_query(guesser, "G%04d" % (number % 10000), forged)
        statuses[status] = statuses.get(status, 0) + 1
    took = time.time() - start
    answered = statuses.get(404, 0) + statuses.get(200, 0)
    print("forge: %d guesses from 127.0.0.2, each forging a fresh address, in %.1f s: "
          "%d answered, %d refused 429, other %s"
          % (count, took, answered, statuses.get(429, 0),
             {k: v for k, v in statuses.items() if k not in (200, 404, 429)}))
    spender = Client(host, source="127.0.0.3")
    spent = 0
    while spent < 1000 and forged_query(spender, "S%04d" % spent, "127.0.0.4") == 404:
        spent += 1
    victim = Client(host, source="127.0.0.4")
    refused = sum(1 for number in range(5)
                  if forged_query(victim, "V%04d" % number, None) == 429)
    print("forge: 127.0.0.3 forging 127.0.0.4 was answered %d times before a refusal; "
          "then %d of 5 queries of 127.0.0.4's own were refused 429" % (spent, refused))
    # Two instances behind the proxy, each with the default burst of 60
    # misses and one more a second.
    if answered > 2 * (60 + took + 2) or refused:
        fail("forge: a forged X-Forwarded-For chose the address charged")
    print("PASS: a client behind the proxy is charged to its own address")


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "crash" and len(argv) == 5:
        crash(argv[2], argv[3], int(argv[4]))
    elif command == "diskfull" and len(argv) == 4:
        diskfull(argv[2], argv[3])
    elif command == "attack" and len(argv) == 4:
        attack(argv[2], int(argv[3]))
    elif command == "measure" and len(argv) == 6:
        measure(argv[2], int(argv[3]), argv[4], int(argv[5]))
    elif command == "enumerate" and len(argv) == 5:
        enumerate_codes(argv[2], int(argv[3]), argv[4])
    elif command == "bodies" and len(argv) == 5:
        bodies(argv[2], int(argv[3]), int(argv[4]))
    elif command == "vanish" and len(argv) == 4:
        vanish(argv[2], argv[3])
    elif command == "hog" and len(argv) == 5:
        hog(argv[2], int(argv[3]), argv[4])
    elif command == "forge" and len(argv) == 4:
        forge(argv[2], int(argv[3]))
    elif command == "flood" and len(argv) == 6:
        flood(argv[2], int(argv[3]), argv[4], argv[5])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
