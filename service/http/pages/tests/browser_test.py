#!/usr/bin/python3
"""The pages end to end in a real headless Chromium.

Starts lumerin-linkd on a free loopback port with a temporary database and an
access log, shortens texts with the CLI, and has the page restore each one
from /CODE (the downloaded file compared byte for byte); has the page shorten
a text that the CLI restores; has the page shorten texts in the strong format
and restore them from a link that carries a random key in its fragment
(restored at once) and with a typed key; checks the reasons shown for a wrong
key, an unknown code, a missing part and a strong text opened without its key, that every request the page made went to its own origin with
nothing but codes and sealed digits in it, that neither the log nor any
request holds the key or the text, that the console shows no error, and that a Chinese browser gets Chinese
words.
Everything it starts is stopped, also on failure.

Environment: LUMERIN_CLI, LUMERIN_LINKD; LUMERIN_SCREENSHOTS (optional): a
folder for screenshots of both pages at 1280 and 360 px.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

CLI = os.environ["LUMERIN_CLI"]
LINKD = os.environ["LUMERIN_LINKD"]
SCREENSHOTS = os.environ.get("LUMERIN_SCREENSHOTS", "")
KEY = "密匙 page-key"
SIZES = [10, 899, 900, 60000, 134999]
WAIT_SECONDS = 60


def stored_size(text):
    return len(text.replace("\n", "\r\n").encode("gb18030"))


def sample_text(size):
    """A text whose stored form (GB18030, CR LF) has exactly `size` bytes."""
    pieces = ["Lumerin ", "封存文本", "😀", "é€", "\n", "𠀀", "12345 "]
    text, total, n = "", 0, 0
    while True:
        piece = pieces[n % len(pieces)]
        if total + stored_size(piece) > size:
            break
        text += piece
        total += stored_size(piece)
        n += 1
    return text + "a" * (size - total)


class PagesInChromium(unittest.TestCase):
    # The random keys the strong links carried; a strong code with KEY.
    link_keys = []
    strong_code = ""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="lumerin-browser-test-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.access_log = os.path.join(cls.work, "access.log")
        cls.linkd = subprocess.Popen(
            [LINKD, "--listen", "127.0.0.1:0", "--db", os.path.join(cls.work, "links.db"),
             "--access-log", cls.access_log],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.addClassCleanup(cls.stop_linkd)
        line = cls.linkd.stdout.readline()
        match = re.search(r"listening on (\S+)", line)
        if not match:
            raise RuntimeError(f"lumerin-linkd did not start: {line!r}")
        cls.host = match.group(1)
        cls.key_file = os.path.join(cls.work, "key")
        with open(os.open(cls.key_file, os.O_WRONLY | os.O_CREAT, 0o600), "w", encoding="utf-8") as f:
            f.write(KEY)
        cls.downloads = os.path.join(cls.work, "downloads")
        os.mkdir(cls.downloads)
        cls.driver = cls.start_browser(os.path.join(cls.work, "profile"), "en-US")
        cls.addClassCleanup(cls.driver.quit)

    @classmethod
    def stop_linkd(cls):
        cls.linkd.terminate()
        try:
            cls.linkd.wait(10)
        except subprocess.TimeoutExpired:
            cls.linkd.kill()

    @classmethod
    def start_browser(cls, profile, language):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     f"--user-data-dir={profile}", f"--lang={language}", "--window-size=1280,900"):
            options.add_argument(flag)
        options.add_experimental_option("prefs", {
            "download.default_directory": cls.downloads,
            "download.prompt_for_download": False,
            "intl.accept_languages": language,
        })
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

    def run_cli(self, args, stdin=b""):
        environment = {"PATH": os.environ.get("PATH", ""), "HOME": self.work,
                       "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
                       "LUMERIN_SERVICE": self.host}
        run = subprocess.run([CLI, *args, "--key-file", self.key_file], input=stdin,
                             capture_output=True, env=environment, timeout=120, check=False)
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        return run.stdout

    def wait_for(self, condition):
        return WebDriverWait(self.driver, WAIT_SECONDS).until(condition)

    def restore_on_page(self, code, key):
        """Opens /CODE, types the key and Enter; the status element."""
        self.driver.get(f"http://{self.host}/{code}")
        key_box = self.driver.find_element(By.ID, "key")
        self.assertEqual(self.driver.switch_to.active_element, key_box, "the cursor is in the key box")
        self.assertEqual(self.driver.find_element(By.ID, "code").get_attribute("value"), code)
        key_box.send_keys(key + Keys.ENTER)
        status = self.driver.find_element(By.ID, "restore-status")
        self.wait_for(lambda d: d.find_element(By.ID, "restore-form").get_attribute("aria-busy") is None
                      and status.text and "…" not in status.text)
        return status

    def download_result(self):
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.driver.find_element(By.ID, "download").click()
        # Chromium writes into a temporary file and gives it its name when done;
        # the named file may still stand empty for a moment, so wait for its bytes.
        def finished(_):
            names = os.listdir(self.downloads)
            if any(n.endswith(".crdownload") for n in names):
                return []
            return [n for n in names
                    if n.endswith(".txt") and os.path.getsize(os.path.join(self.downloads, n)) > 0]

        names = self.wait_for(finished)
        path = os.path.join(self.downloads, names[0])
        with open(path, "rb") as f:
            return f.read()

    def test_1_restores_what_the_cli_shortened(self):
        for size in SIZES:
            with self.subTest(size=size):
                text = sample_text(size)
                self.assertEqual(stored_size(text), size)
                code = self.run_cli(["shorten"], text.encode()).decode().strip()
                status = self.restore_on_page(code, KEY)
                self.assertNotIn("alert", status.get_attribute("class"), status.text)
                self.assertEqual(self.download_result(), text.encode())
                if size == 134999:
                    self.report_timing(code)
                    self.screenshots("restore")

    def report_timing(self, code):
        """Prints (measures, asserts nothing) the page's time from navigation to
        the restored text beside the CLI's restore of the same code."""
        started = time.monotonic()
        self.run_cli(["restore", code])
        cli_ms = 1000 * (time.monotonic() - started)
        self.restore_on_page(code, KEY)
        page_ms = self.driver.execute_script(
            "return performance.now() - performance.getEntriesByType('navigation')[0].startTime")
        print(f"\n134999-byte text: page {page_ms:.0f} ms from navigation (key typed by the test "
              f"included), CLI restore {cli_ms:.0f} ms", file=sys.stderr)

    def test_2_a_cli_restores_what_the_page_shortened(self):
        text = sample_text(20000) + "\nlast line"
        self.driver.get(f"http://{self.host}/")
        box = self.driver.find_element(By.ID, "text")
        self.driver.execute_script("arguments[0].value = arguments[1]", box, text)
        self.driver.find_element(By.ID, "new-key").send_keys(KEY)
        self.driver.find_element(By.ID, "new-key-again").send_keys(KEY + Keys.ENTER)
        code_box = self.driver.find_element(By.ID, "new-code")
        self.wait_for(lambda d: code_box.is_displayed() and code_box.get_attribute("value"))
        code = code_box.get_attribute("value")
        self.assertEqual(self.run_cli(["restore", code]).decode(), text)
        link = self.driver.find_element(By.ID, "new-link").get_attribute("value")
        self.assertEqual(link, f"http://{self.host}/{code}")
        self.screenshots("home")

    def shorten_on_page(self, text, key, strong):
        """Shortens `text` on the home page with `key` typed twice; the code
        and the link the page shows."""
        self.driver.get(f"http://{self.host}/")
        box = self.driver.find_element(By.ID, "text")
        self.driver.execute_script("arguments[0].value = arguments[1]", box, text)
        if strong:
            self.driver.find_element(By.CSS_SELECTOR, "input[name=format][value=strong]").click()
        self.driver.find_element(By.ID, "new-key").send_keys(key)
        self.driver.find_element(By.ID, "new-key-again").send_keys(key + Keys.ENTER)
        code_box = self.driver.find_element(By.ID, "new-code")
        self.wait_for(lambda d: code_box.is_displayed() and code_box.get_attribute("value"))
        return code_box.get_attribute("value"), self.driver.find_element(By.ID, "new-link").get_attribute("value")

    def wait_for_restore(self):
        status = self.driver.find_element(By.ID, "restore-status")
        self.wait_for(lambda d: d.find_element(By.ID, "restore-form").get_attribute("aria-busy") is None
                      and status.text and "…" not in status.text)
        return status

    def test_2_strong_format_from_its_link_and_with_a_typed_key(self):
        # Without a key the page makes a random one, which only the link's
        # fragment carries: opening the link restores at once.
        text = sample_text(60000) + "\nstrong, keyless"
        code, link = self.shorten_on_page(text, "", strong=True)
        match = re.fullmatch(rf"http://{re.escape(self.host)}/{code}#([A-Za-z0-9_-]{{22}})", link)
        self.assertTrue(match, link)
        PagesInChromium.link_keys.append(match.group(1))
        self.driver.get(link)
        status = self.wait_for_restore()
        self.assertNotIn("alert", status.get_attribute("class"), status.text)
        self.assertEqual(self.driver.find_element(By.ID, "key").get_attribute("value"), match.group(1))
        self.assertEqual(self.download_result(), text.encode())
        self.assertTrue(self.driver.current_url.endswith("#" + match.group(1)), "the link is kept whole")

        # A typed key: the link holds none, and the key is typed on opening.
        text = sample_text(900) + "\nstrong, typed key"
        code, link = self.shorten_on_page(text, KEY, strong=True)
        self.assertEqual(link, f"http://{self.host}/{code}")
        PagesInChromium.strong_code = code
        status = self.restore_on_page(code, KEY)
        self.assertNotIn("alert", status.get_attribute("class"), status.text)
        self.assertEqual(self.download_result(), text.encode())
        # The same code opened with its key in the link's fragment (from another
        # page: a fragment alone changed would not load the page anew).
        self.driver.get("about:blank")
        self.driver.get(f"{link}#{urllib.parse.quote(KEY)}")
        self.assertNotIn("alert", self.wait_for_restore().get_attribute("class"))
        self.assertEqual(self.driver.find_element(By.ID, "result").get_attribute("value"), text)

    def test_3_reasons(self):
        short_code = self.run_cli(["shorten"], sample_text(500).encode()).decode().strip()
        long_code = self.run_cli(["shorten"], sample_text(5000).encode()).decode().strip()
        # An index record naming a stored part and one that is not there.
        sealed_list = self.run_cli(["seal"], f"{short_code}-Zz9Yy8Xx6".encode()).decode().strip()
        body = f"url=http://idx1?{sealed_list}&alias=&access_type=web".encode()
        with urllib.request.urlopen(f"http://{self.host}/create.php", body, timeout=30) as answer:
            missing_part_code = re.search(r'\\/(\w+)","', answer.read().decode()).group(1)
        cases = [
            ("unknown code", "Zz9Yy8Xx7", KEY, "no record"),
            ("missing part", missing_part_code, KEY, "part of the text is missing"),
            ("wrong key, one part", short_code, "wrong", "not valid text"),
            ("wrong key, several parts", long_code, "wrong", "parts cannot be found"),
            ("strong format, wrong key", self.strong_code, "wrong", "Wrong key"),
            ("strong format, no key", self.strong_code, "", "sealed with a key"),
        ]
        for name, code, key, words in cases:
            with self.subTest(name):
                status = self.restore_on_page(code, key)
                self.assertIn(words, status.text)
                self.assertIn("alert", status.get_attribute("class"))

    def test_4_requests_log_and_console(self):
        # Runs last: looks at everything the earlier tests did.
        posts = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] != "Network.requestWillBeSent":
                continue
            request = message["params"]["request"]
            if not message["params"].get("documentURL", "").startswith(f"http://{self.host}/"):
                continue  # the browser's own pages (the new tab before the first load)
            self.assertTrue(request["url"].startswith(f"http://{self.host}/")
                            or request["url"].startswith("blob:")
                            or request["url"].startswith("data:"), request["url"])
            for key in self.link_keys:
                self.assertNotIn(key, request["url"])
            if request["method"] == "POST":
                posts.append(request.get("postData", ""))
        self.assertTrue(posts)
        shape = re.compile(r"url=http://(txt1|idx1)\?[0-9A-F]*&alias=&access_type=web"
                           r"|url=http://(txs1|ixs1)\?[A-Za-z0-9_-]*&alias=&access_type=web"
                           rf"|tinyurl=http://{re.escape(self.host)}/\w+&access_type=web")
        for body in posts:
            self.assertRegex(body, shape)
        # The one error expected: the unknown code's lookup, answered 404.
        unknown_code = re.compile(r"/query\.php - Failed to load resource: .* 404 ")
        for entry in self.driver.get_log("browser"):
            self.assertNotIn("Content Security Policy", entry["message"])
            if not unknown_code.search(entry["message"]):
                self.assertNotEqual(entry["level"], "SEVERE", entry["message"])
        self.stop_linkd()
        with open(self.access_log, encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertIn("POST /query.php", log)
        for secret in (KEY, "page-key", "封存文本", "Lumerin ", *self.link_keys):
            self.assertNotIn(secret, log)
        # No request carried a key that came in a link's fragment.
        for body in posts:
            for key in self.link_keys:
                self.assertNotIn(key, body)

    def test_0_chinese_by_the_browser_language(self):
        driver = self.start_browser(os.path.join(self.work, "profile-zh"), "zh-CN")
        try:
            driver.get(f"http://{self.host}/Ab3dE")
            self.assertEqual(driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), "zh-CN")
            button = driver.find_element(By.CSS_SELECTOR, "#restore-form button")
            self.assertEqual(button.text, "还原")
            self.assertEqual(driver.find_element(By.CSS_SELECTOR, "label[for=key]").text, "密匙")
            self.screenshots("restore-zh", driver, widths=(360,))
        finally:
            driver.quit()

    def screenshots(self, page, driver=None, widths=(1280, 360)):
        """The whole page at each width, from its top, into LUMERIN_SCREENSHOTS."""
        driver = driver or self.driver
        if not SCREENSHOTS:
            return
        for width in widths:
            metrics = {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 600}
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
            metrics["height"] = driver.execute_script(
                "window.scrollTo(0, 0); return document.documentElement.scrollHeight")
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
            driver.save_screenshot(os.path.join(SCREENSHOTS, f"page-{page}-{width}.png"))
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


if __name__ == "__main__":
    unittest.main(verbosity=2)
