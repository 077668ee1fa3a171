#!/usr/bin/python3
"""The page of hst --serve in a real browser (headless chromium through selenium), on the bundled drawing.

Usage: page_test.py <hst program> <source folder> <folder for screenshots>
"""
import json
import math
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

HST, SOURCE, SHOTS = (os.path.abspath(a) for a in sys.argv[1:4])
HIGHLIGHT = (0xFF, 0x40, 0xC0)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # fontconfig, which cairo asks for the text face, never frees its caches; any other leak fails test 7.
        suppressions = os.path.join(cls.tmp.name, "lsan.supp")
        with open(suppressions, "w") as f:
            f.write("leak:libfontconfig.so\n")
        lsan = os.environ.get("LSAN_OPTIONS", "")
        env = dict(os.environ, CX_HST=cls.tmp.name,
                   LSAN_OPTIONS=(lsan + ":" if lsan else "") + "suppressions=" + suppressions)
        env.pop("CX_PICKATTR", None)
        cls.env = env
        cls.journal = os.path.join(cls.tmp.name, "page_journal.txt")
        cls.server = subprocess.Popen(
            [HST, "--serve", "--design", os.path.join(SOURCE, "examples/sample.json"), "--app", "pickattr",
             "--journal", cls.journal],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            cwd=cls.tmp.name, env=env)
        for line in cls.server.stdout:
            found = re.search(r"hst: serving (http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))", line)
            if found:
                cls.url, cls.base, cls.token = found.group(1), "http://127.0.0.1:%s" % found.group(2), found.group(3)
                break
        else:
            raise RuntimeError("hst --serve printed no URL")
        # The console echoes every line it runs: keep reading, so that a full pipe never stops the host.
        threading.Thread(target=lambda: [None for _ in cls.server.stdout], daemon=True).start()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--window-size=1400,1000",
                    "--user-data-dir=" + os.path.join(cls.tmp.name, "profile")]:
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.driver.get(cls.url)
        cls.settled()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        if cls.server.poll() is None:
            cls.server.terminate()
            cls.server.wait(10)
        cls.tmp.cleanup()

    # ---- helpers

    @classmethod
    def settled(cls, driver=None):
        """Waits until the page is settled (body[data-busy] is "0") on the host's latest state."""
        # One more round trip: the generation the host has now is the one shown.
        WebDriverWait(driver or cls.driver, 20).until(lambda d: d.execute_async_script(
            "const cb = arguments[0]; fetch('/state?token=%s').then(r => r.json()).then(s =>"
            " cb(document.body.dataset.busy === '0' && window.hstPage.state !== null"
            " && s.generation === window.hstPage.generation && window.hstPage.viewGeneration === s.drawGeneration))"
            % cls.token))

    @classmethod
    def post(cls, line):
        """Runs a line as another client would (a plain request with the token)."""
        request = urllib.request.Request(cls.base + "/run", data=line.encode(), headers={"X-Token": cls.token})
        return json.load(urllib.request.urlopen(request))

    def console(self, line):
        """Runs a line through the page's key-in line and returns what the host printed for it."""
        box = self.driver.find_element(By.ID, "keyin")
        box.clear()
        box.send_keys(line, Keys.ENTER)
        self.settled()
        lines = self.driver.execute_script("return window.hstPage.state.lines")
        last = max(i for i, l in enumerate(lines) if l["kind"] == "in" and l["text"] == line)
        return [l["text"] for l in lines[last + 1:]]

    def click_model(self, x, y):
        px, py = self.to_pixel(x, y)
        view = self.driver.find_element(By.ID, "viewBox")
        ActionChains(self.driver).move_to_element_with_offset(
            view, px - view.size["width"] / 2, py - view.size["height"] / 2).click().perform()
        self.settled()
        return [l["text"] for l in self.driver.execute_script("return window.hstPage.state.lines")]

    def item(self, dialog, index):
        return self.driver.find_element(By.CSS_SELECTOR, '.item[data-dialog="%d"][data-item="%d"]'
                                        % (dialog, index))

    def button(self, dialog, text):
        return next(b for b in self.driver.find_elements(By.CSS_SELECTOR, '.dialog[data-dialog="%d"] button' % dialog)
                    if b.text == text)

    def row(self, dialog, index, text):
        rows = self.item(dialog, index).find_elements(By.CSS_SELECTOR, "[data-row]")
        return next(r for r in rows if r.text == text)

    def pixels(self):
        """The view's picture as the page shows it (the one picture, or its tiles laid where they stand):
        width, height and RGBA bytes."""
        data = self.driver.execute_script(
            "const c = document.createElement('canvas');"
            "c.width = window.hstPage.width; c.height = window.hstPage.height;"
            "const g = c.getContext('2d');"
            "if (window.hstPage.tiles) for (const t of document.querySelectorAll('#tiles .tile'))"
            "  g.drawImage(t, t.offsetLeft, t.offsetTop);"
            "else g.drawImage(document.getElementById('view'), 0, 0, c.width, c.height);"
            "return Array.from(g.getImageData(0, 0, c.width, c.height).data);")
        return self.driver.execute_script("return window.hstPage.width"), \
            self.driver.execute_script("return window.hstPage.height"), data

    def to_pixel(self, x, y):
        x0, y0, x1, y1 = self.driver.execute_script("return window.hstPage.window")
        w, h = self.driver.execute_script("return [window.hstPage.width, window.hstPage.height]")
        return (x - x0) * w / (x1 - x0), (y1 - y) * h / (y1 - y0)

    def shot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        self.driver.save_screenshot(os.path.join(SHOTS, name))

    def probes(self):
        """Element id -> model point in the middle of its longest segment, for the straight elements of the
        drawing drawn solid whose probe lies far from every other element's segments."""
        with open(os.path.join(SOURCE, "examples/sample.json")) as f:
            model = json.load(f)["models"][0]
        segs = {}
        for e in model["elements"]:
            # Solid lines only: a probe in a dashed line's gap would find the background.
            if e.get("kind") in ("line", "lineString", "shape") and "points" in e and not e.get("style"):
                p = e["points"] + ([e["points"][0]] if e.get("kind") == "shape" else [])
                segs[e["id"]] = list(zip(p, p[1:]))
        def dist(q, a, b):
            dx, dy = b[0] - a[0], b[1] - a[1]
            t = max(0, min(1, ((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / (dx * dx + dy * dy or 1)))
            return math.hypot(q[0] - a[0] - t * dx, q[1] - a[1] - t * dy)
        span = max(abs(x) for s in segs.values() for a, b in s for x in a + b)
        probes = {}
        for eid, s in segs.items():
            a, b = max(s, key=lambda ab: math.hypot(ab[1][0] - ab[0][0], ab[1][1] - ab[0][1]))
            for f in (0.3, 0.7, 0.5):
                q = (a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]))
                if all(dist(q, c, d) > span / 40 for other, t in segs.items() if other != eid for c, d in t):
                    probes[eid] = q
                    break
        return probes

    def highlighted(self, w, data, x, y):
        for dy in range(-3, 4):
            for dx in range(-3, 4):
                px, py = int(round(x)) + dx, int(round(y)) + dy
                i = 4 * (py * w + px)
                if all(abs(data[i + k] - HIGHLIGHT[k]) < 40 for k in range(3)):
                    return True
        return False

    # ---- the tests, in the order a person would go

    def test_1_token(self):
        for path in ["/", "/state", "/?token=" + "0" * len(self.token), "/view?v=0&w=10&h=10"]:
            with self.subTest(path=path), self.assertRaises(urllib.error.HTTPError) as refused:
                urllib.request.urlopen(self.base + path)
            self.assertEqual(refused.exception.code, 403)
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(urllib.request.Request(self.base + "/run", data=b"DIALOG PICKATTR"))
        self.assertEqual(refused.exception.code, 403)
        self.assertEqual(urllib.request.urlopen(self.url).status, 200)

    def test_1_guarded_requests(self):
        """With the token still: a foreign Host or Origin is refused, a body over 1 MB too, and LOAD from
        the page; 300 connections left half open keep no real request out."""
        def status(path, data=None, headers=None):
            request = urllib.request.Request(self.base + path, data=data, headers=dict(headers or {}, **{"X-Token": self.token}))
            try:
                with urllib.request.urlopen(request, timeout=30) as answer:
                    return answer.status, answer.read().decode()
            except urllib.error.HTTPError as refused:
                return refused.code, refused.read().decode()
        port = self.base.rsplit(":", 1)[1]
        for headers, code in [({"Host": "attacker.example:" + port}, 403), ({"Host": "127.0.0.1.attacker.example"}, 403),
                              ({"Host": "localhost:" + port}, 200), ({"Host": "127.0.0.1:1"}, 403),
                              ({"Origin": "http://attacker.example"}, 403), ({"Origin": "null"}, 403),
                              ({"Origin": "http://localhost:" + port}, 200), ({"Origin": self.base}, 200)]:
            with self.subTest(headers=headers):
                self.assertEqual(status("/state", headers=headers)[0], code)
                self.assertEqual(status("/run", b"PRINT selectorModeGlobals.mode", headers)[0], code)
        code, text = status("/run", b"PRINT " + b"x" * (2 << 20))
        self.assertEqual(code, 413)
        self.assertIn("larger than", text)
        code, text = status("/run", b"LOAD pickattr")
        answer = json.loads(text)
        self.assertFalse(answer["ok"])
        self.assertIn("LOAD is not taken from the page", answer["err"])
        # Half-open connections: a header begun and never ended.
        held = []
        try:
            for _ in range(300):
                sock = socket.create_connection(("127.0.0.1", int(port)))
                sock.sendall(b"GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                held.append(sock)
            self.assertEqual(status("/state")[0], 200)
            # The server let go of all but a few of them.
            dropped = 0
            for sock in held:
                sock.settimeout(10)
                try:
                    dropped += sock.recv(1) == b""
                except ConnectionError:
                    dropped += 1
                except socket.timeout:
                    pass
                if dropped >= 250:
                    break
            self.assertGreaterEqual(dropped, 250)
        finally:
            for sock in held:
                sock.close()

    def test_2_types_execute_highlight(self):
        # The key-in line completes a command word with Tab.
        box = self.driver.find_element(By.ID, "keyin")
        box.send_keys("dialog pick", Keys.TAB)
        self.assertEqual(box.get_attribute("value"), "DIALOG PICKATTR ")
        box.send_keys(Keys.ENTER)
        self.settled()
        # An item's enabled state follows the hooks: the colour toggle enables the colour combo box.
        combo = lambda: self.driver.find_element(By.CSS_SELECTOR, '.item[data-type="cmBx"][data-id="-9"]')
        toggle = lambda: self.driver.find_element(By.CSS_SELECTOR, '.item[data-type="tBtn"][data-id="101"] input')
        self.assertIn("disabled", combo().get_attribute("class"))
        self.assertTrue(combo().find_elements(By.CSS_SELECTOR, ".swatch"))
        toggle().click()
        self.settled()
        self.assertNotIn("disabled", combo().get_attribute("class"))
        self.assertTrue(toggle().is_selected())
        toggle().click()
        self.settled()
        self.assertIn("disabled", combo().get_attribute("class"))
        main = self.driver.find_element(By.CSS_SELECTOR, ".dialog")
        dialog = int(main.get_attribute("data-dialog"))
        types = next(i for i in main.find_elements(By.CSS_SELECTOR, ".item")
                     if i.get_attribute("data-type") == "lBox")
        index = int(types.get_attribute("data-index"))
        self.row(dialog, index, "Line").click()
        self.settled()
        ActionChains(self.driver).key_down(Keys.CONTROL).click(self.row(dialog, index, "Shape")) \
            .key_up(Keys.CONTROL).perform()
        self.settled()
        selected = [r.text for r in self.item(dialog, index).find_elements(By.CSS_SELECTOR, ".row.selected")]
        self.assertEqual(selected, ["Line", "Shape"])
        self.button(dialog, "Execute").click()
        self.settled()
        listing = self.console("SELECTION")
        self.assertRegex(listing[0], r"^selected \d+$")
        ids = {int(re.search(r"id=(\d+)", l).group(1)) for l in listing[1:]}
        self.assertTrue(ids)
        self.shot("page_selection.png")
        w, h, data = self.pixels()
        probes = self.probes()
        self.assertTrue(set(probes) & ids and set(probes) - ids, "probes on both sides")
        for eid, (x, y) in sorted(probes.items()):
            px, py = self.to_pixel(x, y)
            with self.subTest(element=eid, at=(round(px), round(py))):
                self.assertEqual(self.highlighted(w, data, px, py), eid in ids)

    def test_3_tags_criterion(self):
        main = int(self.driver.find_element(By.CSS_SELECTOR, ".dialog").get_attribute("data-dialog"))
        # First the type list's context menu: a right click pops it up, its entry acts on the list.
        ActionChains(self.driver).context_click(self.item(main, 0)).perform()
        self.settled()
        popup = self.driver.find_element(By.CSS_SELECTOR, '.dialog[data-dialog="%d"] .popup' % main)
        next(e for e in popup.find_elements(By.TAG_NAME, "li") if e.text == "Select All").click()
        self.settled()
        rows = self.item(main, 0).find_elements(By.CSS_SELECTOR, ".row")
        self.assertEqual(len(self.item(main, 0).find_elements(By.CSS_SELECTOR, ".row.selected")), len(rows))
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, ".popup"))  # gone after the pick
        self.button(main, "Tags...").click()
        self.settled()
        panel = next(d for d in self.driver.find_elements(By.CSS_SELECTOR, ".dialog")
                     if d.find_element(By.TAG_NAME, "h3").text.startswith("Tags"))
        dialog = int(panel.get_attribute("data-dialog"))
        self.assertNotEqual(dialog, main)
        self.row(dialog, 0, "DOOR.FIRE_RATING").click()
        self.settled()
        self.row(dialog, 1, self.item(dialog, 1).find_element(By.CSS_SELECTOR, ".row").text).click()
        self.settled()
        # Typing while another client changes the host: the field keeps its text, caret and focus, and the
        # value goes to the host when the person leaves the field.
        value = self.item(dialog, 2).find_element(By.TAG_NAME, "input")
        value.click()
        value.send_keys("6")
        seen = self.driver.execute_script("return window.hstPage.generation")
        for line in ["PICKATTR WEIGHT ON", "PICKATTR WEIGHT OFF", "PRINT selectorModeGlobals.mode"]:
            self.assertTrue(self.post(line)["ok"])
        WebDriverWait(self.driver, 10).until(
            lambda d: d.execute_script("return window.hstPage.generation") >= seen + 3)
        self.settled()
        self.assertEqual(self.driver.switch_to.active_element, value)
        self.assertEqual(value.get_attribute("value"), "6")
        value.send_keys("0")
        self.assertFalse(any(l["text"].startswith("TYPEIN %d 2" % dialog)
                             for l in self.driver.execute_script("return window.hstPage.state.lines")))
        value.send_keys(Keys.TAB)
        self.settled()
        self.assertIn("TYPEIN %d 2 60" % dialog,
                      [l["text"] for l in self.driver.execute_script("return window.hstPage.state.lines")])
        self.button(dialog, "Add").click()
        self.settled()
        criteria = [r.text for r in self.item(dialog, 3).find_elements(By.CSS_SELECTOR, ".row")]
        self.shot("page_tags.png")
        self.assertEqual(len(criteria), 1, criteria)
        self.assertIn("DOOR.FIRE_RATING", criteria[0])
        self.assertIn("60", criteria[0])
        self.console("CLOSE %d 1" % dialog)

    def test_4_locate_reject(self):
        for line in ["PICKATTR MODE LOCATION", "PICKATTR TYPE ELLIPSE", "PICKATTR EXECUTE"]:
            self.console(line)
        self.driver.find_element(By.CSS_SELECTOR, '[data-action="fit"]').click()
        self.settled()
        # A wall line: its type is in the list, but it has no DOOR tag for the criterion of test 3.
        lines = self.click_model(*self.probes()[101])
        self.shot("page_locate.png")
        self.assertEqual(lines[-2], "LOCATE 0 0")
        self.assertRegex(lines[-1], r"^rejected: \S")

    def test_5_live_and_sample(self):
        # A line from elsewhere (here a plain request, as another page or the terminal sends) shows at once.
        seen = self.driver.execute_script("return window.hstPage.generation")
        request = urllib.request.Request(self.base + "/run", data=b"PICKATTR SAMPLE",
                                         headers={"X-Token": self.token})
        self.assertTrue(json.load(urllib.request.urlopen(request))["ok"])
        WebDriverWait(self.driver, 10).until(
            lambda d: d.execute_script("return window.hstPage.generation") > seen)
        self.settled()
        self.assertTrue(self.driver.execute_script("return window.hstPage.state.toolAccepts"))
        self.assertNotEqual(self.driver.find_element(By.ID, "stCommand").text, "")
        # With a tool running, a click is a data point.
        lines = self.click_model(*self.probes()[101])
        self.assertEqual(lines[-2][:9], "ACCEPT 0 ")
        self.assertIn(lines[-1].split(":")[0], ("accepted", "rejected"))
        self.console("PICKATTR EXECUTE")

    def test_5b_two_wheel_turns_at_once(self):
        """Two turns of the wheel before the first picture is back: the page settles on the second zoom (two
        loads of the one picture at once used to leave the first waiting for ever)."""
        self.settled()
        self.addCleanup(self.fit)
        x0, y0, x1, y1 = self.driver.execute_script("return window.hstPage.window")
        self.driver.execute_script(
            "const box = document.getElementById('viewBox'), r = box.getBoundingClientRect();"
            "for (let i = 0; i < 2; i++) box.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, bubbles: true,"
            " cancelable: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2}));")
        self.settled()
        a0, b0, a1, b1 = self.driver.execute_script("return window.hstPage.window")
        # 0.8 a turn, so 0.64 for both; one turn lost would leave 0.8. (The pane may have changed its size
        # meanwhile on a loaded machine, and the host fits the window to it: a margin, not an equality.)
        self.assertLess((a1 - a0) / (x1 - x0), 0.72)
        self.assertGreater((a1 - a0) / (x1 - x0), 0.5)

    def fit(self):
        self.driver.find_element(By.CSS_SELECTOR, '#toolbar [data-action="fit"]').click()
        self.settled()

    def test_6_one_road(self):
        """The lines the page ran, replayed as a console script, give the same journal and the same records."""
        lines = [l["text"] for l in self.driver.execute_script("return window.hstPage.state.lines")
                 if l["kind"] == "in"]
        records = ["PRINT selectorGlobals.typemask[0]", "PRINT selectorModeGlobals.mode", "SELECTION"]
        here = [out for line in records for out in self.console(line)]
        script = os.path.join(self.tmp.name, "replay.txt")
        with open(script, "w") as f:
            f.write("\n".join(lines + records) + "\n")
        replay_journal = os.path.join(self.tmp.name, "replay_journal.txt")
        env = self.env
        there = subprocess.run([HST, "--design", os.path.join(SOURCE, "examples/sample.json"), "--app",
                                "pickattr", "--journal", replay_journal, "--script", script],
                               cwd=self.tmp.name, env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(there.stdout.splitlines()[-len(here):], here)
        with open(self.journal) as a, open(replay_journal) as b:
            page, replay = a.read(), b.read()
        self.assertIn("SET ", page)
        self.assertEqual(page, replay)

    def test_7_toolbar_windows_question(self):
        """The toolbar opens the dialogs; dialogs are windows that move and come on top; a message box waits
        in the page for the person's answer."""
        actions = [b.get_attribute("data-action") for b in self.driver.find_elements(By.CSS_SELECTOR, "#toolbar [data-action]")]
        self.assertEqual(actions, ["main-dialog", "saved-queries", "sample", "execute", "fit", "change", "delete",
                                   "undo", "redo", "export", "save"])
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, '[data-action="keyin"]').tag_name, "input")
        self.driver.find_element(By.CSS_SELECTOR, '[data-action="main-dialog"]').click()
        self.settled()
        main = self.driver.find_element(By.CSS_SELECTOR, ".dialog")
        items = main.find_elements(By.CSS_SELECTOR, "[data-item]")
        self.assertTrue(items)
        self.assertEqual({i.get_attribute("data-dialog") for i in items}, {main.get_attribute("data-dialog")})
        # No label said twice: a colour combo box beside its toggle "Color" shows none of its own.
        texts = [t for t in main.text.splitlines() if t.strip() == "Color"]
        self.assertEqual(len(texts), 1, main.text)
        # Moved by its title bar, and kept in view.
        before = main.location
        ActionChains(self.driver).click_and_hold(main.find_element(By.TAG_NAME, "h3")).move_by_offset(-120, 40) \
            .release().perform()
        self.assertEqual((main.location["x"], main.location["y"]), (before["x"] - 120, before["y"] + 40))
        # With no CX_PICKATTR the settings file cannot be opened: the message box waits for the person.
        self.driver.find_element(By.CSS_SELECTOR, '[data-action="saved-queries"]').click()
        box = WebDriverWait(self.driver, 10).until(lambda d: d.find_element(By.CSS_SELECTOR, "[data-msgbox]"))
        self.settled()
        self.assertIn("The settings file cannot be opened", box.text)
        self.shot("page_message_box.png")
        self.assertEqual(self.driver.execute_script("return document.body.dataset.busy"), "0")
        self.assertIsNotNone(self.driver.execute_script("return window.hstPage.state.ask"))
        # Meanwhile another line is refused; the box is still there.
        self.assertFalse(self.post("PRINT selectorModeGlobals.mode")["ok"])
        self.settled()
        buttons = box.find_elements(By.CSS_SELECTOR, "[data-reply]")
        self.assertEqual([b.get_attribute("data-reply") for b in buttons], ["1"])
        buttons[0].click()
        self.settled()
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, "[data-msgbox]"))
        self.assertIsNone(self.driver.execute_script("return window.hstPage.state.ask"))
        lines = [l["text"] for l in self.driver.execute_script("return window.hstPage.state.lines")]
        self.assertIn("REPLY 1", lines)
        self.assertTrue(any(l.startswith("alert: The settings file cannot be opened") for l in lines), lines)
        # A file dialog too: the person's answer, or a cancel.
        self.console("PICKATTR OPEN")
        chooser = self.driver.find_element(By.CSS_SELECTOR, "[data-filedialog]")
        self.assertIn("Select Settings File", chooser.text)
        chooser.find_element(By.CSS_SELECTOR, '[data-reply="cancel"]').click()
        self.settled()
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, "[data-filedialog]"))
        self.assertIn("FILE CANCEL", [l["text"] for l in self.driver.execute_script("return window.hstPage.state.lines")])
        # The console's queue still answers for a script: no box then.
        self.console("REPLY 1")
        self.console("PICKATTR SETTINGS")
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, "[data-msgbox]"))
        # A new dialog comes on top of the others.
        self.button(int(main.get_attribute("data-dialog")), "Tags...").click()
        self.settled()
        wins = self.driver.find_elements(By.CSS_SELECTOR, ".dialog")
        z = {w.find_element(By.TAG_NAME, "h3").text.split(" (")[0]: int(w.value_of_css_property("z-index")) for w in wins}
        self.assertEqual(max(z, key=z.get), "Tags")
        tags = next(w for w in wins if w.find_element(By.TAG_NAME, "h3").text.startswith("Tags"))
        self.console("CLOSE %s 1" % tags.get_attribute("data-dialog"))

    def test_8_eight_tabs(self):
        """Eight tabs of the page all stay live: one event stream serves the browser."""
        first = self.driver.current_window_handle
        tabs = []
        try:
            for _ in range(8):
                self.driver.switch_to.new_window("tab")
                self.driver.get(self.url)
                tabs.append(self.driver.current_window_handle)
                self.settled()
            seen = self.post("PRINT selectorModeGlobals.mode")["state"]["generation"]
            for tab in tabs + [first]:
                self.driver.switch_to.window(tab)
                WebDriverWait(self.driver, 20).until(
                    lambda d: d.execute_script("return window.hstPage.generation") >= seen)
        finally:
            for tab in tabs:
                self.driver.switch_to.window(tab)
                self.driver.close()
            self.driver.switch_to.window(first)
        self.settled()

    def test_9_large_drawing_in_tiles(self):
        """A drawing of more elements than an SVG would carry comes as PNG tiles that follow a pan, each asked
        for with the token, and a click on them finds the element drawn there."""
        rng, elements = 7, []
        for i in range(20400):  # short lines of many colours all over; one long red line on top of them
            rng = rng * 1103515245 + 12345 & 0x7FFFFFFF
            x, y = rng % 100000, (rng >> 8) % 100000
            elements.append({"kind": "line", "level": 1, "color": 16 + i % 200, "points": [[x, y], [x + 300, y + 200]]})
        elements.append({"kind": "line", "id": 999999, "level": 1, "color": 3, "weight": 6,
                         "points": [[10000, 50000], [90000, 50000]]})
        path = os.path.join(self.tmp.name, "large.json")
        with open(path, "w") as f:
            json.dump({"format": "hst-design", "version": 1,
                       "models": [{"levels": [{"id": 1, "name": "A"}], "elements": elements}]}, f)
        for win in self.driver.find_elements(By.CSS_SELECTOR, ".dialog"):  # nothing over the view
            self.console("CLOSE %s 2" % win.get_attribute("data-dialog"))
        self.console("OPEN " + path)
        self.assertTrue(self.driver.execute_script("return window.hstPage.state.tiles"))
        # In one look: the page may lay the same tiles again while this runs.
        count, sources = self.driver.execute_script(
            "return [window.hstPage.tiles, Array.from(document.querySelectorAll('#tiles .tile'), t => t.src)]")
        self.assertGreater(count, 1)
        self.assertEqual(len(sources), count)
        self.assertFalse(self.driver.find_element(By.ID, "view").is_displayed())
        source = sources[0]
        self.assertIn("/tile?", source)
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(re.sub(r"token=[0-9a-f]+&?", "", source))
        self.assertEqual(refused.exception.code, 403)
        red = lambda w, data, px, py: data[4 * (int(py) * w + int(px)):][:3] == [255, 0, 0]
        w, h, data = self.pixels()
        self.assertTrue(red(w, data, *self.to_pixel(70000, 50000)))
        # Dragged to the left: the tiles move with the drawing, and the line's point with them.
        before = self.to_pixel(70000, 50000)
        box = self.driver.find_element(By.ID, "viewBox")
        ActionChains(self.driver).move_to_element(box).click_and_hold().move_by_offset(-150, 0).release().perform()
        self.settled()
        after = self.to_pixel(70000, 50000)
        self.assertAlmostEqual(after[0], before[0] - 150, delta=1.5)
        w, h, data = self.pixels()
        self.shot("page_tiles.png")
        self.assertTrue(red(w, data, *after))
        # The listing is longer than the transcript keeps: asked for as another page would.
        # The first lines come with the answer, the rest page by page.
        answer = self.post("ELEMENTS")
        listing = answer["out"].splitlines()
        more = answer["more"]
        self.assertEqual(len(listing), more["from"])
        while len(listing) < more["total"]:
            page = json.load(urllib.request.urlopen(self.base + "/listing?token=%s&id=%d&from=%d&count=2000"
                                                    % (self.token, more["listing"], len(listing))))
            self.assertTrue(page["lines"])
            listing += page["lines"]
        self.assertEqual(len(listing), len(elements))
        self.settled()
        # The transcript keeps the first page and says how many lines more there are.
        lines = self.driver.execute_script("return window.hstPage.state.lines")
        self.assertEqual(lines[-1]["kind"], "more")
        self.assertEqual(lines[-1]["total"], more["total"])
        position = next(int(l.split()[0]) for l in listing if " id=999999 " in l)
        lines = self.click_model(70000, 50000)
        self.assertRegex(lines[-2], r"^(LOCATE|ACCEPT) %d 0$" % position)

    def test_9y_edit_buttons_and_selection_panel(self):
        """On a temporary copy of the drawing: the selection panel counts the selected top-level elements by
        type and by level; Change, Delete, Undo and Save run their lines, each shown as a typed line."""
        path = os.path.join(self.tmp.name, "edit.json")
        shutil.copyfile(os.path.join(SOURCE, "examples/sample.json"), path)
        self.console("OPEN " + path)
        # Back to selecting (earlier tests left the location mode, sampled criteria and a tag criterion)
        # lines, line strings and cells.
        for line in ["RESET", "PICKATTR MODE SELECTION", "PICKATTR COLOR OFF", "PICKATTR STYLE OFF",
                     "PICKATTR WEIGHT OFF", "PICKATTR TAGS", "CLICK 9 3 0", "PRESS 9 5", "CLOSE 9 1",
                     "PICKATTR TYPE NONE", "PICKATTR TYPE LINE,LINESTRING,CELL", "PICKATTR EXECUTE"]:
            self.post(line)
        self.settled()
        levels = {int(l.split()[0]): l.split()[1] for l in self.console("LEVELS")}

        def expected():
            """The selection's top-level elements by type and by level, from SELECTION and ELEMENTS."""
            selected = [int(l.split()[0]) for l in self.console("SELECTION")[1:]]
            elements = {int(l.split()[0]): l for l in self.console("ELEMENTS")}
            types, by_level = {}, {}
            for p in selected:
                if " component=0" not in elements[p]:
                    continue
                t = re.search(r" type=(\d+)", elements[p]).group(1)
                level = levels[int(re.search(r" level=(\d+)", elements[p]).group(1))]
                types[t] = types.get(t, 0) + 1
                by_level[level] = by_level.get(level, 0) + 1
            return types, by_level, [p for p in selected if " component=0" in elements[p]]

        want_types, want_levels, top = expected()
        self.assertTrue(top)

        def panel():
            rows = lambda attr: {r.get_attribute(attr): int(r.get_attribute("data-count")) for r in
                                 self.driver.find_elements(By.CSS_SELECTOR, "#selectionPanel tr[%s]" % attr)}
            return rows("data-type"), rows("data-level")

        self.assertEqual(panel(), (want_types, want_levels))
        # Types show by the names the type criteria use; the number stays in data-type.
        names = {r.get_attribute("data-type"): r.find_element(By.TAG_NAME, "td").text for r in
                 self.driver.find_elements(By.CSS_SELECTOR, "#selectionPanel tr[data-type]")}
        self.assertEqual(names, {t: {"2": "CELL", "3": "LINE", "4": "LINESTRING"}[t] for t in want_types})

        def action(name, *form):
            """Presses a toolbar button, fills its box (what, value) when it has one, and returns what the
            host printed for the line it ran."""
            n = self.driver.execute_script("return window.hstPage.state.lines.length ? "
                                           "window.hstPage.state.lines.slice(-1)[0].n : 0")
            self.driver.find_element(By.CSS_SELECTOR, '#toolbar [data-action="%s"]' % name).click()
            if form:
                box = self.driver.find_element(By.ID, "editForm")
                self.assertTrue(box.is_displayed())
                if len(form) == 2:
                    box.find_element(By.CSS_SELECTOR, 'select[data-edit="what"] option[value="%s"]' % form[0]).click()
                box.find_element(By.CSS_SELECTOR, 'input[data-edit="value"]').send_keys(form[-1])
                box.find_element(By.CSS_SELECTOR, 'button[data-edit="ok"]').click()
            self.settled()
            self.assertFalse(self.driver.find_element(By.ID, "editForm").is_displayed())
            lines = self.driver.execute_script("return window.hstPage.state.lines")
            return [(l["kind"], l["text"]) for l in lines if l["n"] > n]

        # A bad value is refused as for a typed line, and shown as an error.
        out = action("change", "COLOR", "purple")
        self.assertEqual(out[0], ("in", "CHANGE COLOR purple"))
        self.assertTrue(any(k == "err" and t.startswith("error:") for k, t in out), out)
        draw = self.driver.execute_script("return window.hstPage.drawGeneration")
        out = action("change", "COLOR", "5")
        self.assertEqual(out[0], ("in", "CHANGE COLOR 5"))
        changed = next(t for k, t in out if t.startswith("changed "))
        self.assertRegex(changed, r"^changed \d+ elements$")
        self.assertGreater(self.driver.execute_script("return window.hstPage.viewGeneration"), draw)
        after = {int(l.split()[0]): l for l in self.console("ELEMENTS")}
        recoloured = [p for p in top if " color=5 " in after[p]]
        self.assertTrue(recoloured)
        self.assertEqual(panel(), (want_types, want_levels))  # the same elements stay selected
        # Quitting now asks first in the page; its No keeps the server and the edits.
        self.console("QUIT")
        box = WebDriverWait(self.driver, 10).until(lambda d: d.find_element(By.CSS_SELECTOR, "[data-msgbox]"))
        self.assertIn("has changes that are not saved. Quit and lose them?", box.text)
        box.find_element(By.CSS_SELECTOR, '[data-reply="5"]').click()
        self.settled()
        self.assertIsNone(self.server.poll())
        lines = [l["text"] for l in self.driver.execute_script("return window.hstPage.state.lines")]
        self.assertTrue(any(l.startswith("error: not quit: ") for l in lines), lines[-5:])
        out = action("delete")
        self.assertEqual(out[0], ("in", "DELETE"))
        self.assertTrue(any(re.match(r"^deleted \d+ elements$", t) for k, t in out), out)
        # What stays selected (locked elements are left) is what the panel counts.
        left_types, left_levels, left = expected()
        self.assertLess(len(left), len(top))
        self.assertEqual(panel(), (left_types, left_levels))
        self.assertIn("Selection: %d elements" % len(left), self.driver.find_element(By.ID, "selectionPanel").text)
        out = action("undo")
        self.assertEqual(out[0], ("in", "UNDO"))
        self.assertTrue(any(t.startswith("undone: DELETE (") for k, t in out), out)
        # Export writes the selection set's rows, a header and one per selected element (components too).
        exported = os.path.join(self.tmp.name, "edit-rows.csv")
        selected = int(self.console("SELECTION")[0].split()[1])
        out = action("export", exported)
        self.assertEqual(out, [("in", "EXPORT " + exported),
                               ("out", "exported %d elements to %s" % (selected, exported))])
        with open(exported) as f:
            rows = f.read().splitlines()
        self.assertEqual(rows[0], "position,id,handle,type,level,color,style,weight,class,cell,text")
        self.assertEqual(len(rows), selected + 1)
        saved = os.path.join(self.tmp.name, "edit-saved.json")
        out = action("save", saved)
        self.assertEqual(out, [("in", "SAVE " + saved), ("out", "saved " + saved)])
        with open(saved) as f:
            ids = {e["id"]: e for e in json.load(f)["models"][0]["elements"]}
        for p in recoloured:
            eid = int(re.search(r" id=(\d+)", after[p]).group(1))
            self.assertEqual(ids[eid].get("color"), 5, eid)
        # Save with an empty name writes the drawing's own file (now the one saved to last).
        self.assertEqual(action("save", ""), [("in", "SAVE"), ("out", "saved " + saved)])

    def test_9z_port_taken_and_quit(self):
        port = self.base.rsplit(":", 1)[1]
        second = subprocess.run([HST, "--serve", "--port", port], capture_output=True, text=True,
                                env=self.env, stdin=subprocess.DEVNULL, timeout=30)
        self.assertEqual(second.returncode, 1)
        self.assertIn("hst: cannot listen on 127.0.0.1:" + port, second.stderr)
        # QUIT from the page ends the server, cleanly (under the sanitizers: without a report).
        request = urllib.request.Request(self.base + "/run", data=b"QUIT", headers={"X-Token": self.token})
        urllib.request.urlopen(request).read()
        self.assertEqual(self.server.wait(20), 0)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
