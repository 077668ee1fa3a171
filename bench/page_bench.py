#!/usr/bin/python3
"""The page benchmark: hst --serve in headless chromium, the time from a person's action to a settled page.

Usage: page_bench.py <hst program> <source folder> <folder for generated drawings> [sizes...]

For the bundled drawing and for generated drawings of the sizes given (default 20000 and 1000000 elements) it
opens the main dialog and times, each several times, with the median printed:
  click    a click on a row of the element types list (Line, then Line String), until the page has the host's
           answer (nothing drawn changes)
  execute  the main dialog's Execute, after a click that changes the criteria (the selection changes between
           the lines and the line strings: the view is drawn again)
  print    a PRINT line typed in the key-in line (nothing drawn changes)
  pan      a drag of the view by 600 pixels (more than a tile: new tiles), until the view shows the new window
One line per drawing and action (docs/benchmark.md):
  page drawing=<name> elements=<N> action=<action> ms=<median> runs=<n> tiles=<0|1>
"""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HST, SOURCE, DRAWINGS = (os.path.abspath(a) for a in sys.argv[1:4])
SIZES = [int(s) for s in sys.argv[4:]] or [20000, 1000000]
RUNS = 5


def drawing(size):
    """A drawing of `size` short lines of many colours on four levels all over a square, made once."""
    os.makedirs(DRAWINGS, exist_ok=True)
    path = os.path.join(DRAWINGS, "page_%d.json" % size)
    if os.path.exists(path):
        return path
    rng, parts = 7, []
    for i in range(size):
        rng = rng * 1103515245 + 12345 & 0x7FFFFFFF
        x, y = rng % 1000000, (rng >> 8) % 1000000
        kind = "line" if i % 4 else "lineString"
        points = [[x, y], [x + 900, y + 600]] if kind == "line" else [[x, y], [x + 600, y], [x + 600, y + 900]]
        parts.append(json.dumps({"kind": kind, "level": 1 + i % 4, "color": i % 250, "weight": i % 3,
                                 "points": points}, separators=(",", ":")))
    levels = [{"id": k, "name": "L%d" % k} for k in range(1, 5)]
    with open(path + ".tmp", "w") as f:
        f.write('{"format":"hst-design","version":1,"models":[{"levels":%s,"elements":[' % json.dumps(levels))
        f.write(",\n".join(parts))
        f.write("]}]}\n")
    os.replace(path + ".tmp", path)
    return path


# Runs one action in the page and answers the milliseconds until the page is settled: body[data-busy] back at
# "0" (a page without that hook: the state and view of the host's new generation shown and no refresh going).
MEASURE = r"""
const [kind, arg] = arguments, done = arguments[arguments.length - 1];
const page = window.hstPage, hooked = document.body.dataset.busy !== undefined;
const g0 = page.generation, w0 = JSON.stringify(page.window);
const t0 = performance.now();
if (kind === 'click') {  // the row or button of a dialog with that text
  Array.from(document.querySelectorAll('.dialog .row, .dialog button')).find((e) => e.textContent === arg).click();
} else if (kind === 'keyin') {
  const box = document.querySelector('[data-action="keyin"]') || document.getElementById('keyin');
  box.value = arg;
  box.form.requestSubmit();
} else if (kind === 'pan') {
  const v = document.getElementById('viewBox'), r = v.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const fire = (type, dx) => v.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX: x + dx, clientY: y }));
  fire('mousedown', 0); fire('mousemove', -300); fire('mousemove', -600); fire('mouseup', -600);
}
const settled = () => hooked ? document.body.dataset.busy === '0'
  : (kind === 'pan' ? JSON.stringify(page.window) !== w0
     : page.generation > g0 && page.viewGeneration === page.generation) && refreshing === null;
(function check() {
  if (settled()) done(performance.now() - t0); else setTimeout(check, 1);
})();
"""


def bench(name, path, elements):
    tmp = tempfile.TemporaryDirectory()
    env = dict(os.environ, CX_HST=tmp.name, CX_PICKATTR=tmp.name)
    server = subprocess.Popen([HST, "--serve", "--design", path, "--app", "pickattr"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=tmp.name, env=env)
    url = None
    for line in server.stdout:
        found = re.search(r"hst: serving (http://\S+)", line)
        if found:
            url = found.group(1)
            break
    if url is None:
        raise RuntimeError("hst --serve printed no URL for " + path)
    threading.Thread(target=lambda: [None for _ in server.stdout], daemon=True).start()
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--window-size=1400,1000", "--user-data-dir=" + os.path.join(tmp.name, "profile")]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(300)
    try:
        driver.get(url)
        driver.execute_async_script(
            "const done = arguments[0]; (function wait() {"
            " if (window.hstPage.state && window.hstPage.viewGeneration) done(); else setTimeout(wait, 20); })();")
        measure = lambda kind, arg=None: driver.execute_async_script(MEASURE, kind, arg)
        measure("keyin", "DIALOG PICKATTR")
        tiles = int(bool(driver.execute_script("return window.hstPage.state.tiles")))
        types = ["Line", "Line String"]
        actions = [
            ("click", lambda k: measure("click", types[k % 2])),
            # Between two criteria, so that every execute changes the selection and the view is drawn again.
            ("execute", lambda k: (measure("click", types[k % 2]), measure("click", "Execute"))[1]),
            ("print", lambda k: measure("keyin", "PRINT selectorModeGlobals.mode")),
            ("pan", lambda k: measure("pan")),
        ]
        for action, run in actions:
            times = []
            for k in range(RUNS):
                times.append(run(k))
            print("page drawing=%s elements=%d action=%s ms=%.0f runs=%d tiles=%d"
                  % (name, elements, action, statistics.median(times), RUNS, tiles), flush=True)
    finally:
        driver.quit()
        server.terminate()
        server.wait(30)
        tmp.cleanup()


def main():
    bench("sample", os.path.join(SOURCE, "examples/sample.json"),
          len(json.load(open(os.path.join(SOURCE, "examples/sample.json")))["models"][0]["elements"]))
    for size in SIZES:
        bench("generated", drawing(size), size)


if __name__ == "__main__":
    main()
