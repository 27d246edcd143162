#!/usr/bin/env python3
"""The one way the scripts start lumerin-linkd: built, started on a free
loopback port, seeded with links, stopped. The Python drivers import it; the
shell scripts call its commands (through tools/serve_linkd.sh).

Commands:
  build [PRESET [TARGET...]]   prints the path of a built lumerin-linkd: $LINKD
                               when it is set and no PRESET is given, else
                               what `bash tools/setup.sh PRESET TARGET...`
                               builds (PRESET default "default"); the build's
                               output goes to stderr
  start LINKD DB LOG [ARG...]  starts LINKD on 127.0.0.1:0 with database DB,
                               its stderr to LOG and its stdout to LOG.stdout,
                               with the options ARG; prints "PID HOST" once it
                               listens (FAIL after 10 s) and leaves it running
  stop PID                     stops that instance: SIGTERM, then SIGKILL
                               after 10 s; returns once it has ended
  seed HOST COUNT FILE [LEN]   stores COUNT distinct long URLs of LEN
                               characters (default 200) through the service
                               at HOST over one keep-alive connection and
                               writes their codes to FILE, one a line
  address FILE                 waits up to 10 s for a "listening on ADDR"
                               line in FILE (a server's stdout) and prints
                               ADDR

Only 127.0.0.1 is ever used. Exit status 1 with a FAIL line on failure, 2 on
a wrong command line.
"""

import http.client
import json
import os
import pathlib
import signal
import subprocess
import sys
import time

SOURCE = pathlib.Path(__file__).resolve().parent.parent


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


# --- building ---------------------------------------------------------------

def preset_binary_dir(preset):
    """The build directory of configure preset `preset` (CMakePresets.json)."""
    presets = json.loads((SOURCE / "CMakePresets.json").read_text())
    for entry in presets["configurePresets"]:
        if entry["name"] == preset:
            return pathlib.Path(entry["binaryDir"].replace("${sourceDir}", str(SOURCE)))
    raise KeyError("no configure preset " + preset)


def find_linkd(build_dir):
    """The lumerin-linkd program in build tree `build_dir`, or None."""
    found = sorted(pathlib.Path(build_dir, "service").rglob("lumerin-linkd"))
    programs = [path for path in found if path.is_file() and os.access(path, os.X_OK)]
    return programs[0] if programs else None


def build(preset=None, targets=()):
    """The path of lumerin-linkd, built with tools/setup.sh unless $LINKD names
    one and no preset is asked for."""
    if preset is None and os.environ.get("LINKD"):
        path = pathlib.Path(os.environ["LINKD"])
    else:
        preset = preset or "default"
        built = subprocess.run(["bash", str(SOURCE / "tools/setup.sh"), preset, *targets],
                               stdout=sys.stderr, check=False)
        if built.returncode != 0:
            fail("tools/setup.sh %s did not build" % preset)
        path = find_linkd(preset_binary_dir(preset))
    if path is None or not os.access(path, os.X_OK):
        fail("no lumerin-linkd at %s" % path)
    return path


# --- running ----------------------------------------------------------------

def listening_address(path, seconds=10.0):
    """The ADDR of the first "listening on ADDR" line in the file at `path`,
    waiting up to `seconds` for it; None when it never came."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            with open(path) as lines:
                for line in lines:
                    if line.startswith("listening on "):
                        return line.split()[-1]
        except FileNotFoundError:
            pass
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.05)


def ended(pid):
    """True when process `pid` is gone or a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return True


def stop_pid(pid, seconds=10.0):
    """Sends SIGTERM to `pid`, SIGKILL after `seconds`; returns once it ended."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + seconds
    while not ended(pid):
        if time.monotonic() >= deadline:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                return
            deadline = float("inf")
        time.sleep(0.02)


class Linkd:
    """One lumerin-linkd process on a free loopback port, with database `db`,
    its stderr appended to the file `log` and its stdout in `log`.stdout.

    `args` are further options; by default the per-address request limit is
    off, since the drivers send as fast as they can on purpose."""

    def __init__(self, binary, db, log, args=("--request-rate", "0")):
        self.stdout_path = str(log) + ".stdout"
        with open(self.stdout_path, "wb") as out, open(log, "ab") as err:
            self.process = subprocess.Popen(
                [str(binary), "--listen", "127.0.0.1:0", "--db", str(db), *args],
                stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        self.pid = self.process.pid
        host = listening_address(self.stdout_path)
        if host is None:
            self.kill()
            raise RuntimeError("lumerin-linkd did not start; see " + str(log))
        self.host = host

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.kill()

    def alive(self):
        return self.process.poll() is None


# --- talking to it ----------------------------------------------------------

class Client:
    """A keep-alive connection that reconnects after a failure."""

    def __init__(self, host, timeout=5.0, source="127.0.0.1"):
        self.address, port = host.rsplit(":", 1)
        self.port = int(port)
        self.host = host
        self.timeout = timeout
        self.source = source
        self.connection = None

    def post(self, path, body):
        """(status, parsed JSON or None); status 0 when the exchange failed."""
        try:
            if self.connection is None:
                self.connection = http.client.HTTPConnection(
                    self.address, self.port, timeout=self.timeout,
                    source_address=(self.source, 0))
            self.connection.request(
                "POST", path, body,
                {"Content-Type": "application/x-www-form-urlencoded"})
            answer = self.connection.getresponse()
            data = answer.read()
            try:
                return answer.status, json.loads(data)
            except ValueError:
                return answer.status, None
        except (OSError, http.client.HTTPException):
            if self.connection is not None:
                self.connection.close()
            self.connection = None
            return 0, None

    def create(self, long_url):
        """The code the service answered, or None."""
        return self.create_answer(long_url)[1]

    def create_answer(self, long_url):
        """(status, the code or None)."""
        status, answer = self.post("/create.php",
                                   "url=" + long_url + "&alias=&access_type=web")
        if status != 200 or not answer or answer.get("status") != 0:
            return status, None
        return status, answer["tinyurl"].rsplit("/", 1)[-1]

    def query(self, code):
        """The long URL behind code, or None."""
        status, answer = self.post(
            "/query.php", "tinyurl=http://" + self.host + "/" + code + "&access_type=web")
        if status != 200 or not answer or answer.get("status") != 0:
            return None
        return answer.get("longurl")


def long_url(run, number, length):
    """A distinct long URL of `length` characters (at least 28), a part
    record's shape."""
    key = "%08X%08X" % (run, number)
    return "http://txt1?" + key + "A" * max(0, length - 12 - len(key))


def seed(host, count, path, length=200):
    """Stores `count` distinct long URLs of `length` characters and writes
    their codes to the file at `path`."""
    client = Client(host)
    codes = []
    run = time.time_ns() // 1000 % (1 << 32)
    for number in range(count):
        code = client.create(long_url(run, number, length))
        if code is None:
            fail("seeding: create %d was refused" % number)
        codes.append(code)
    with open(path, "w") as out:
        out.write("\n".join(codes) + "\n")
    return codes


# --- command line -----------------------------------------------------------

def main(argv):
    command, args = (argv[1], argv[2:]) if len(argv) > 1 else ("", [])
    if command == "build":
        print(build(args[0] if args else None, args[1:]))
    elif command == "start" and len(args) >= 3:
        try:
            linkd = Linkd(args[0], args[1], args[2], args[3:])
        except RuntimeError as error:
            fail(str(error))
        print(linkd.pid, linkd.host)
    elif command == "stop" and len(args) == 1:
        stop_pid(int(args[0]))
    elif command == "seed" and len(args) in (3, 4):
        codes = seed(args[0], int(args[1]), args[2], int(args[3]) if len(args) == 4 else 200)
        print("seeded %d codes" % len(codes))
    elif command == "address" and len(args) == 1:
        address = listening_address(args[0])
        if address is None:
            fail("no \"listening on\" line in " + args[0])
        print(address)
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
