"""Public DXF drawings of other programs, read by hst and by an independent reader (ezdxf), must agree.

The drawings come from Debian packages that ship DXF files written by LibreCAD, QCAD, AutoCAD and others
(LibreCAD's part library and hatch patterns, OpenSCAD's test data, KiCad's demos), fetched with
`apt-get download` into a cache folder and unpacked there; nothing is installed. For every drawing both read:

- every colour (ACI), layer and lineweight an entity of the model space is shown in (ezdxf's resolution
  through BYLAYER, BYBLOCK and block content on layer "0", INSERTs through their block's content) selects, with
  `PICKATTR COLOR c`, `PICKATTR LEVEL name` or `PICKATTR WEIGHT w` and `PICKATTR EXECUTE`, exactly the
  entities shown so;
- every top-level element, sampled with the sampling tool and executed, selects itself;
- edits keep what they do not change: the drawing saved unchanged is its file byte for byte; the elements of
  its fullest layer given colour 3 and saved, the file reads (ezdxf's audit finds no error the original lacks)
  with those entities shown green and every other entity as it was; deleted and saved, exactly those entities
  are gone; undone twice and saved, the file is the original again.

Left out, as the host documents them: entities too degenerate for an element (type 200: a circle or arc of
radius 0, an unknown entity), and colours given as true colours (420), which are no ACI number.

Usage: public_dxf.py <hst binary> <cache folder>
Exit status: 0 when every drawing agrees, 1 on a difference, 77 (skipped) when the packages cannot be fetched.
"""
import glob
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import tempfile

PACKAGES = ["librecad-data", "openscad-testing-data", "openscad", "kicad-demos"]
HST = None


def fetch(cache):
    """The drawings of the packages, fetched and unpacked once into the cache folder."""
    unpacked = os.path.join(cache, "unpacked")
    done = os.path.join(cache, "fetched")
    if not os.path.exists(done):
        os.makedirs(cache, exist_ok=True)
        for p in PACKAGES:
            got = subprocess.run(["apt-get", "download", p], cwd=cache, capture_output=True, text=True)
            if got.returncode != 0:
                print("SKIP: apt-get download %s: %s" % (p, got.stderr.strip()[-200:]))
                sys.exit(77)
        for deb in glob.glob(os.path.join(cache, "*.deb")):
            subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        open(done, "w").close()
    return sorted(glob.glob(os.path.join(unpacked, "**", "*.[dD][xX][fF]"), recursive=True))


def run(path, lines, app=True):
    args = [HST, "--design", path, "--script", "-"] + (["--app", "pickattr"] if app else [])
    return subprocess.run(args, input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=300)


def selections(output):
    """The positions each SELECTION printed, in order."""
    blocks, current = [], None
    for line in output.splitlines():
        if line.startswith("selected "):
            current = set()
            blocks.append(current)
            continue
        m = re.match(r"^(\d+) id=", line)
        if m and current is not None:
            current.add(m.group(1))
        elif not line.startswith("message"):
            current = None
    return blocks


def shown(ctx, entity):
    """The colours (#rrggbb), layers (upper case) and weights an entity is shown in, its block's content included."""
    p = ctx.resolve_all(entity)
    colours, layers, weights = {p.color.lower()}, {p.layer.upper()}, {weight_index(p.lineweight)}
    if entity.dxftype() == "INSERT":
        ctx.push_state(p)
        try:
            for v in entity.virtual_entities():
                c, l, w = shown(ctx, v)
                colours |= c
                layers |= l
                weights |= w
        except Exception:  # content ezdxf cannot expand: what the INSERT itself shows
            pass
        ctx.pop_state()
    return colours, layers, weights


# The standard lineweights in hundredths of a millimetre; a weight is its index.
LINEWEIGHTS = [0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211]


def weight_index(mm):
    """The weight of a lineweight in millimetres: the index of the standard lineweight at or below it."""
    hundredths = int(round(mm * 100))
    return max(i for i, w in enumerate(LINEWEIGHTS) if w <= hundredths) if hundredths >= 0 else 0


def check(path):
    """The differences found in one drawing, as lines; None when ezdxf cannot read it."""
    import ezdxf
    from ezdxf import colors
    from ezdxf.addons.drawing.properties import RenderContext

    try:
        doc = ezdxf.readfile(path)
    except Exception:
        return None
    listing = run(path, ["ELEMENTS"], app=False)
    if listing.returncode != 0:
        return ["hst refuses a drawing ezdxf reads: " + listing.stderr.strip()[:200]]
    elements = [l for l in listing.stdout.splitlines() if re.match(r"^\d+ id=.* component=0", l)]
    msp = doc.modelspace()
    handles = [e.dxf.handle.upper() for e in msp]
    by_handle = {re.search(r" handle=([0-9A-Fa-f]+)", l).group(1).upper(): l.split()[0]
                 for l in elements if " handle=" in l}
    if not by_handle and len(elements) == len(handles):  # no handles in the file: in file order
        by_handle = {h: l.split()[0] for h, l in zip(handles, elements)}
    kind = {l.split()[0]: re.search(r" type=(\d+)", l).group(1) for l in elements}
    ctx = RenderContext(doc)
    ctx.set_current_layout(msp)
    want = {}
    for e in msp:
        h = e.dxf.handle.upper()
        if h in by_handle and kind[by_handle[h]] != "200":
            want[h] = shown(ctx, e)
    problems = []
    # Colours and layers.
    true_colours = {"#%02x%02x%02x" % ezdxf.colors.int2rgb(x.dxf.true_color)
                    for x in list(doc.layers) + list(doc.entitydb.values())
                    if x.dxf.hasattr("true_color")} if hasattr(ezdxf.colors, "int2rgb") else set()
    by_rgb = {}
    for c in range(1, 256):
        by_rgb.setdefault("#%02x%02x%02x" % colors.aci2rgb(c), []).append(c)
    all_colours = set().union(*[c for c, _, _ in want.values()]) if want else set()
    acis = sorted(by_rgb[c][0] for c in all_colours
                  if c in by_rgb and len(by_rgb[c]) == 1 and c not in true_colours)
    all_layers = sorted(set().union(*[l for _, l, _ in want.values()]) if want else set())
    all_layers = [l for l in all_layers if re.fullmatch(r"[A-Z0-9_\-$.]+", l)]  # as a key-in can name them
    script = []
    for c in acis:
        script += ["PICKATTR COLOR %d" % c, "PICKATTR EXECUTE", "SELECTION"]
    script.append("PICKATTR COLOR OFF")
    for l in all_layers:
        script += ["PICKATTR LEVEL %s" % l, "PICKATTR EXECUTE", "SELECTION"]
    all_weights = sorted(set().union(*[w for _, _, w in want.values()]) if want else set())
    script.append("PICKATTR LEVEL NONE")
    for w in all_weights:
        script += ["PICKATTR WEIGHT %d" % w, "PICKATTR EXECUTE", "SELECTION"]
    blocks = selections(run(path, script).stdout)
    position = {p: h for h, p in by_handle.items()}
    names = [("colour", c) for c in acis] + [("level", l) for l in all_layers] + [("weight", w) for w in all_weights]
    if len(blocks) != len(names):
        problems.append("%d selections printed for %d executes" % (len(blocks), len(names)))
    for (what, value), selected in zip(names, blocks):
        got = {position[p] for p in selected if p in position} & set(want)
        if what == "colour":
            rgb = "#%02x%02x%02x" % colors.aci2rgb(value)
            expected = {h for h, (c, _, _) in want.items() if rgb in c}
        elif what == "level":
            expected = {h for h, (_, l, _) in want.items() if value in l}
        else:
            expected = {h for h, (_, _, w) in want.items() if value in w}
        if got != expected:
            problems.append("%s %s: shown %d, selected %d; shown only: %s; selected only: %s" % (
                what, value, len(expected), len(got), sorted(expected - got)[:4], sorted(got - expected)[:4]))
    # Each top-level element, sampled, selects itself.
    tops = [l.split()[0] for l in elements if " type=200 " not in l]
    script = []
    for p in tops:
        script += ["PICKATTR SAMPLE", "ACCEPT %s" % p, "PICKATTR EXECUTE", "SELECTION"]
    sampled = selections(run(path, script).stdout) if tops else []
    missed = [p for p, s in zip(tops, sampled) if p not in s]
    if len(sampled) != len(tops) or missed:
        problems.append("sampled %d elements, %d select themselves (first missed: %s)" % (
            len(tops), len(tops) - len(missed), missed[:4]))
    with tempfile.TemporaryDirectory() as work:
        problems += check_edits(path, doc, elements, work)
    return problems


def entity_groups(entity):
    groups = dict(entity.dxfattribs())
    groups.pop("owner", None)
    return groups


def check_edits(path, doc, elements, work):
    """CHANGE, DELETE, UNDO and SAVE on a copy of the drawing, read back by ezdxf."""
    import ezdxf
    from ezdxf.addons.drawing.properties import RenderContext

    by_level = {}
    for l in elements:
        if " handle=" in l:
            by_level.setdefault(re.search(r" level=(\d+)", l).group(1), []).append(l)
    if not by_level:
        return []
    names = {l.split()[0]: l.split()[1] for l in run(path, ["LEVELS"], app=False).stdout.splitlines()
             if re.match(r"^\d+ ", l)}
    name = names.get(max(by_level, key=lambda k: len(by_level[k])), "")
    if not re.fullmatch(r"[A-Za-z0-9_\-$.]+", name):
        return []
    drawing = os.path.join(work, "drawing.dxf")
    shutil.copyfile(path, drawing)
    same, changed, deleted, undone = (os.path.join(work, n + ".dxf") for n in ("same", "changed", "deleted", "undone"))
    done = run(drawing, ["SAVE " + same, "PICKATTR LEVEL " + name, "PICKATTR EXECUTE", "SELECTION", "CHANGE COLOR 3",
                         "SAVE " + changed, "DELETE", "SAVE " + deleted, "UNDO", "UNDO", "SAVE " + undone])
    errors = [l for l in (done.stdout + done.stderr).splitlines() if l.startswith("error")]
    if errors:
        return ["edits: " + "; ".join(errors[:3])]
    problems = []
    with open(path, "rb") as f:
        original = f.read()
    for what, file in (("saved unchanged", same), ("undone twice", undone)):
        with open(file, "rb") as f:
            if f.read() != original:
                problems.append("edits: %s, the file differs from the original" % what)
    handle = {l.split()[0]: re.search(r" handle=([0-9A-Fa-f]+)", l).group(1).upper()
              for l in elements if " handle=" in l}
    blocks = selections(done.stdout)
    selected = {handle[p] for p in blocks[0] if p in handle} if blocks else set()
    known = {e.message for e in doc.audit().errors}  # what the audit fixes, it fixes in both
    before = {e.dxf.handle.upper(): e for e in doc.modelspace()}
    for what, file in (("changed", changed), ("deleted", deleted)):
        try:
            saved = ezdxf.readfile(file)
        except Exception as e:
            problems.append("edits: the %s drawing does not read: %s" % (what, str(e)[:120]))
            continue
        new = [e.message for e in saved.audit().errors if e.message not in known]
        if new:
            problems.append("edits: the %s drawing's audit: %s" % (what, new[:3]))
        after = {e.dxf.handle.upper(): e for e in saved.modelspace()}
        if what == "deleted":
            if set(after) != set(before) - selected:
                problems.append("edits: deleted %d, kept %s, lost %s" % (
                    len(selected), sorted(set(after) - (set(before) - selected))[:4],
                    sorted(set(before) - selected - set(after))[:4]))
            continue
        ctx = RenderContext(saved)
        ctx.set_current_layout(saved.modelspace())
        for h, e in after.items():
            if h in selected and e.dxftype() != "INSERT" and ctx.resolve_all(e).color.lower() != "#00ff00":
                problems.append("edits: changed %s %s is shown %s" % (e.dxftype(), h, ctx.resolve_all(e).color))
                break
            if h not in selected and h in before and entity_groups(e) != entity_groups(before[h]):
                problems.append("edits: %s %s, not selected, changed" % (e.dxftype(), h))
                break
    return problems


def main():
    global HST
    HST, cache = sys.argv[1], sys.argv[2]
    files = fetch(cache)
    if not files:
        print("FAIL: the packages hold no DXF drawing")
        return 1
    with multiprocessing.Pool(min(8, os.cpu_count() or 1)) as pool:
        results = pool.map(check, files, chunksize=8)
    read = [(f, r) for f, r in zip(files, results) if r is not None]
    differ = [(f, r) for f, r in read if r]
    for f, r in differ:
        for line in r:
            print("%s: %s" % (os.path.relpath(f, cache), line))
    print("public DXF drawings: %d, read by both %d, differing %d" % (len(files), len(read), len(differ)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
