#!/usr/bin/python3
"""Time from navigation to the restored text in a headless Chromium against
lumerin-cli's `restore` of the same code, in one run on one service.

Starts lumerin-linkd on a free loopback port (temporary database, default
limits, no access log), has the CLI shorten a text of SIZE bytes (default
134,999, the longest), then ROUNDS times (default 5), in turn:
  - `lumerin-cli restore CODE` (wall time of the whole process);
  - Chromium navigating to http://HOST/CODE#KEY, the page restoring at once,
    timed by the page's own mark "lumerin-restored" (milliseconds from the
    navigation's start), with the page's look-ups from Resource Timing: how
    many, their median time queued for a connection (requestStart -
    startTime), waiting for the answer (responseStart - requestStart) and
    whole (responseEnd - startTime), and the time from the last answer to
    the text standing in the page.
Prints each round and the medians, and the ratio page / CLI of the medians.
Only 127.0.0.1 is used; everything started is stopped, also on failure.

Usage: python3 tools/bench_page_restore.py [BUILD_DIR]   (default build)
Environment: ROUNDS, SIZE.
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
ROUNDS = int(os.environ.get("ROUNDS", "5"))
SIZE = int(os.environ.get("SIZE", "134999"))
KEY = "bench-key-4711"

LOOKUP_TIMINGS = """
return performance.getEntriesByType('resource')
  .filter((e) => e.name.endsWith('/query.php'))
  .map((e) => [e.startTime, e.requestStart, e.responseStart, e.responseEnd]);
"""
MARK = """
const mark = performance.getEntriesByName('lumerin-restored')[0];
return mark ? mark.startTime : null;
"""


def sample_text(size):
    """A text (UTF-8 for the CLI) whose stored form, GB18030 with CR LF, has
    exactly `size` bytes."""
    line = "Lumerin 封存文本 😀 12345\n"
    stored = len(line.replace("\n", "\r\n").encode("gb18030"))
    whole = size // stored
    return line * whole + "a" * (size - whole * stored)


def print_row(name, row):
    cli_ms, page_ms, first, lookups, span, queued, waiting, whole, after_last = row
    print(f"{name:>6} {cli_ms:7.0f}  {page_ms:7.0f}  {first:15.0f}  {lookups:7.0f}  {span:7.0f}  {queued:9.2f}  "
          f"{waiting:10.2f}  {whole:8.2f}  {after_last:13.0f}")


def main():
    cli = os.path.join(BUILD, "cli/lumerin-cli")
    linkd = os.path.join(BUILD, "service/lumerin-linkd")
    work = tempfile.mkdtemp(prefix="lumerin-bench-page-")
    service = None
    driver = None
    try:
        service = subprocess.Popen(
            [linkd, "--listen", "127.0.0.1:0", "--db", os.path.join(work, "links.db"), "--access-log", "off"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        host = re.search(r"listening on (\S+)", service.stdout.readline()).group(1)
        key_file = os.path.join(work, "key")
        with open(os.open(key_file, os.O_WRONLY | os.O_CREAT, 0o600), "w", encoding="ascii") as f:
            f.write(KEY)
        environment = {"PATH": os.environ.get("PATH", ""), "HOME": work, "LUMERIN_SERVICE": host,
                       "XDG_CONFIG_HOME": os.path.join(work, "config")}
        text = sample_text(SIZE).encode()
        code = subprocess.run([cli, "shorten", "--key-file", key_file], input=text,
                              env=environment, capture_output=True, check=True).stdout.decode().strip()

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     f"--user-data-dir={os.path.join(work, 'profile')}"):
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

        rows = []
        print(f"{SIZE} bytes under code {code} at {host}; {ROUNDS} rounds")
        print("round  cli_ms  page_ms  first_lookup_ms  lookups  span_ms  queued_ms  waiting_ms  whole_ms  after_last_ms")
        for round_number in range(1, ROUNDS + 1):
            started = time.monotonic()
            restored = subprocess.run([cli, "restore", code, "--key-file", key_file], env=environment,
                                      capture_output=True, check=True).stdout
            cli_ms = (time.monotonic() - started) * 1000
            if restored != text:
                raise RuntimeError("the CLI restored another text")

            driver.get("about:blank")
            driver.get(f"http://{host}/{code}#{KEY}")
            page_ms = WebDriverWait(driver, 60, poll_frequency=0.05).until(lambda d: d.execute_script(MARK))
            lookups = driver.execute_script(LOOKUP_TIMINGS)
            queued = statistics.median(r[1] - r[0] for r in lookups)
            waiting = statistics.median(r[2] - r[1] for r in lookups)
            whole = statistics.median(r[3] - r[0] for r in lookups)
            first = min(r[0] for r in lookups)
            span = max(r[3] for r in lookups) - first
            after_last = page_ms - max(r[3] for r in lookups)
            rows.append((cli_ms, page_ms, first, len(lookups), span, queued, waiting, whole, after_last))
            print_row(str(round_number), rows[-1])
        print_row("median", [statistics.median(column) for column in zip(*rows)])
        medians = [statistics.median(column) for column in zip(*rows)]
        print(f"page / CLI: {medians[1] / medians[0]:.2f}x")
    finally:
        if driver is not None:
            driver.quit()
        if service is not None:
            service.terminate()
            service.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
