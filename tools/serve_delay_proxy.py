#!/usr/bin/env python3
"""A loopback TCP proxy that delays every chunk, in each direction, by a fixed
time: a network with a round trip of twice that delay, for measuring how the
client copes with latency.

    python3 tools/serve_delay_proxy.py --target 127.0.0.1:7312 --delay-ms 10

It listens on 127.0.0.1 (port 0 picks a free one), prints
"listening on 127.0.0.1:PORT" on stdout once ready, and forwards each accepted
connection to the target. Chunks keep their order; the delay is counted from
the moment a chunk arrives, so a stream of chunks is delayed, not slowed. It
ends by itself after --duration seconds (default 600), and on SIGTERM/SIGINT.

With --counts-file PATH it keeps in PATH, rewritten whole after every new
connection, "connections N tls-handshakes M": the connections accepted so
far, and how many of them a client opened with a TLS ClientHello (a
handshake record whose first message is a ClientHello). A handshake later on
the same connection (a TLS 1.2 renegotiation, which TLS 1.3 does away with)
would be encrypted and is not counted.
"""

import argparse
import asyncio
import os
import signal
import sys


def parse_address(text):
    host, _, port = text.rpartition(":")
    if not host or not port.isdigit():
        raise argparse.ArgumentTypeError(f"not HOST:PORT: {text}")
    return host, int(port)


class Counts:
    """Connections accepted and TLS handshakes begun, kept in a file."""

    def __init__(self, path):
        self.path = path
        self.connections = 0
        self.handshakes = 0

    def connected(self):
        self.connections += 1
        self.write()

    def first_chunk(self, chunk):
        # A TLS record: type 22 (handshake), version 3.x, then the first
        # message's type, 1 for ClientHello.
        if len(chunk) >= 6 and chunk[0] == 22 and chunk[1] == 3 and chunk[5] == 1:
            self.handshakes += 1
            self.write()

    def write(self):
        if not self.path:
            return
        partial = self.path + ".partial"
        with open(partial, "w", encoding="ascii") as out:
            out.write(f"connections {self.connections} tls-handshakes {self.handshakes}\n")
        os.replace(partial, self.path)


async def pump(reader, writer, delay, on_first_chunk=None):
    """Copies reader to writer, each chunk sent `delay` seconds after it came;
    the first chunk is also handed to `on_first_chunk`."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, chunk = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not chunk:
                break
            writer.write(chunk)
            await writer.drain()

    sender = asyncio.create_task(deliver())
    try:
        while True:
            chunk = await reader.read(65536)
            if on_first_chunk is not None:
                on_first_chunk(chunk)
                on_first_chunk = None
            queue.put_nowait((loop.time() + delay, chunk))
            if not chunk:
                break
        await sender
    except (ConnectionError, asyncio.CancelledError):
        sender.cancel()
    finally:
        try:
            writer.write_eof()
        except (OSError, RuntimeError):
            pass


async def serve_connection(client_reader, client_writer, target, delay, counts):
    counts.connected()
    try:
        server_reader, server_writer = await asyncio.open_connection(*target)
    except OSError:
        client_writer.close()
        return
    try:
        await asyncio.gather(
            pump(client_reader, server_writer, delay, counts.first_chunk),
            pump(server_reader, client_writer, delay),
            return_exceptions=True,
        )
    except asyncio.CancelledError:
        pass  # the proxy is ending
    finally:
        for writer in (client_writer, server_writer):
            writer.close()


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", type=parse_address, required=True,
                        help="HOST:PORT to forward to")
    parser.add_argument("--listen-port", type=int, default=0,
                        help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--delay-ms", type=float, default=10.0,
                        help="delay of each chunk in each direction (default 10)")
    parser.add_argument("--duration", type=float, default=600.0,
                        help="seconds after which the proxy ends (default 600)")
    parser.add_argument("--counts-file", default="",
                        help="where to keep the counts of connections and TLS handshakes")
    args = parser.parse_args()
    counts = Counts(args.counts_file)
    counts.write()

    delay = args.delay_ms / 1000.0
    server = await asyncio.start_server(
        lambda r, w: serve_connection(r, w, args.target, delay, counts),
        "127.0.0.1", args.listen_port)
    port = server.sockets[0].getsockname()[1]
    print(f"listening on 127.0.0.1:{port}", flush=True)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)
    try:
        await asyncio.wait_for(stop.wait(), timeout=args.duration)
    except asyncio.TimeoutError:
        pass
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
