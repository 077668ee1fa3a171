"""A DXF drawing written by another program (ezdxf), changed and saved by hst, read back by that program.

ezdxf (Debian's python3-ezdxf) writes a drawing of R2018 with a layer table, linetypes, a block with
attributes and entities of its own (BYBLOCK on layer "0", and with their own layer and colour), lines (one
with a true colour, one in a group), a circle with an extension dictionary that an associative hatch has for
its boundary, a polyline, an INSERT with ATTRIBs and an MTEXT. The host opens it, changes the lines' level,
colour, line style and weight, saves; changes the INSERT's colour and level, saves; deletes the INSERT, the
circle and the grouped line, saves; exports the lines. ezdxf reads each saved file back: its audit finds no
error and fixes nothing, no pointer of the file names a record it lacks, the lines carry the new groups (the
true colour gone), the INSERT's block entities resolve to what the session showed for the cell's
components, its ATTRIBs are on its new layer, every other entity reads as it did, and the deleted INSERT
has taken its ATTRIBs and SEQEND with it.

Usage: ezdxf_test.py <hst binary> <work folder>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import ezdxf


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def audited(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    if auditor.has_errors or auditor.has_fixes:
        fail(path + ": ezdxf's audit finds errors: " +
             "; ".join(e.message for e in auditor.errors + auditor.fixes))
    return doc


def dangling(path):
    """The pointers (330, 331, 340, 350, 360) of the file that name no record of it."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    groups = [(int(lines[i]), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)]
    handles = {v.upper() for c, v in groups if c in (5, 105)}
    return {v for c, v in groups if c in (330, 331, 340, 350, 360) and v != "0" and v.upper() not in handles}


def run_hst(hst, start, lines):
    run = subprocess.run([hst, "--design", start, "--app", "pickattr", "--script", "-"],
                         input="\n".join(lines + [""]), capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        fail("hst failed: " + run.stdout + run.stderr)
    return run.stdout


def shown_cell(listing):
    """The ELEMENTS lines of the first cell and its components, as (layer, colour) the way they show: a
    colour by cell is its holder's, by level 256 (BYLAYER)."""
    levels = {}
    for line in listing.splitlines():
        m = re.match(r"(\d+) (\S+) locked=\d color=\d+$", line)
        if m:
            levels[m.group(1)] = m.group(2)
    rows, holders = [], []
    for line in listing.splitlines():
        m = re.match(r"\d+ id=\d+ type=(\d+) level=(\d+) color=(\w+) .*component=(\d)(?: components=(\d+))?",
                     line)
        if not m:
            continue
        if not rows and m.group(1) != "2":
            continue
        if rows and m.group(4) == "0":
            break
        while holders and holders[-1][1] == 0:
            holders.pop()
        colour = m.group(3)
        colour = holders[-1][0] if colour == "bycell" else 256 if colour == "bylevel" else int(colour)
        if holders:
            holders[-1][1] -= 1
        rows.append((levels[m.group(2)], colour))
        if m.group(5):
            holders.append([colour, int(m.group(5))])
    return rows


def resolved_insert(doc, insert):
    """The INSERT and its block's entities (ATTDEFs aside) as DXF resolves them: on layer "0" the INSERT's
    layer, BYBLOCK (0) the INSERT's colour."""
    rows = [(insert.dxf.layer, insert.dxf.color)]
    for e in doc.blocks[insert.dxf.name]:
        if e.dxftype() == "ATTDEF":
            continue
        rows.append((insert.dxf.layer if e.dxf.layer == "0" else e.dxf.layer,
                     insert.dxf.color if e.dxf.color == 0 else e.dxf.color))
    return rows


def by_handle(doc):
    return {e.dxf.handle: e for e in doc.modelspace()}


def main():
    hst, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="ezdxf", dir=work)
    start = os.path.join(folder, "plan.dxf")

    doc = ezdxf.new("R2018", setup=True)
    doc.layers.add("Walls", color=1)
    doc.layers.add("Doors", color=3)
    block = doc.blocks.new("DOOR")
    block.add_line((0, 0), (1, 0), dxfattribs={"color": 0})
    block.add_line((0, 1), (1, 1), dxfattribs={"layer": "Walls", "color": 4})
    block.add_circle((0, 0), 0.5, dxfattribs={"layer": "0", "color": 2})
    block.add_attdef("NUMBER", (0, 0), dxfattribs={"height": 0.5})
    msp = doc.modelspace()
    lines = [
        msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Walls", "color": 3}),
        msp.add_line((0, 1), (10, 1), dxfattribs={"layer": "Walls", "color": 5, "true_color": 0x102030}),
    ]
    circle = msp.add_circle((5, 5), 2, dxfattribs={"layer": "Doors"})
    circle.new_extension_dict().add_xrecord("NOTE").reset([(1, "kept with the circle")])
    hatch = msp.add_hatch(color=2, dxfattribs={"layer": "Walls"})
    hatch.paths.add_edge_path().add_arc((5, 5), 2, 0, 360)
    hatch.dxf.associative = 1
    hatch.paths[0].source_boundary_objects = [circle.dxf.handle]
    circle.append_reactor_handle(hatch.dxf.handle)
    grouped = msp.add_line((0, 7), (4, 7), dxfattribs={"layer": "Doors", "color": 6})
    doc.groups.new("PAIR").extend([grouped, lines[0]])
    msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)], dxfattribs={"layer": "Doors", "linetype": "DASHED"})
    insert = msp.add_blockref("DOOR", (3, 3), dxfattribs={"layer": "Doors"})
    insert.add_auto_attribs({"NUMBER": "101"})
    msp.add_mtext("First\\PSecond", dxfattribs={"layer": "Walls", "char_height": 1})
    doc.saveas(start)
    original = audited(start)
    before = by_handle(original)
    line_handles = {e.dxf.handle for e in lines} | {grouped.dxf.handle}
    if dangling(start):
        fail("ezdxf's drawing has pointers that name nothing: %s" % dangling(start))
    insert_handle = insert.dxf.handle
    owned = [a.dxf.handle for a in insert.attribs] + [insert.seqend.dxf.handle]

    changed, cell, deleted, exported = (os.path.join(folder, n)
                                        for n in ("changed.dxf", "cell.dxf", "deleted.dxf", "lines.dxf"))
    select = ["PICKATTR MODE SELECTION", "PICKATTR TYPE NONE"]
    run_hst(hst, start, select + [
        "PICKATTR TYPE LINE", "PICKATTR EXECUTE",
        "CHANGE COLOR 1", "CHANGE LEVEL Doors", "CHANGE STYLE DASHED", "CHANGE WEIGHT 7",
        "SAVE " + changed, "EXPORT " + exported])
    # The cell's change is its INSERT's: what the session shows of it is what the saved file resolves to.
    listing = run_hst(hst, start, select + [
        "PICKATTR TYPE CELL", "PICKATTR EXECUTE", "CHANGE COLOR 1", "CHANGE LEVEL Walls", "LEVELS", "ELEMENTS",
        "SAVE " + cell])
    if "left 3 block components as their blocks have them" not in listing:
        fail("the cell's change does not say what it left: " + listing)
    reread = audited(cell)
    reinsert = by_handle(reread)[insert_handle]
    if shown_cell(listing) != resolved_insert(reread, reinsert):
        fail("the session showed %s, the saved file resolves to %s" %
             (shown_cell(listing), resolved_insert(reread, reinsert)))
    if [a.dxf.layer for a in reinsert.attribs] != ["Walls"]:
        fail("the INSERT's ATTRIBs are on %s" % [a.dxf.layer for a in reinsert.attribs])
    run_hst(hst, start, select + [
        "PICKATTR TYPE CELL,ELLIPSE", "PICKATTR EXECUTE", "DELETE",
        "PICKATTR TYPE NONE", "PICKATTR COLOR 6", "PICKATTR TYPE LINE", "PICKATTR EXECUTE", "DELETE",
        "SAVE " + deleted])

    after = by_handle(audited(changed))
    if set(after) != set(before):
        fail("the saved drawing has other entities: %s" % sorted(set(after) ^ set(before)))
    for handle, entity in after.items():
        if handle in line_handles:
            d = entity.dxf
            if (d.color, d.layer, d.linetype, d.lineweight) != (1, "Doors", "DASHED", 25):
                fail("line %s reads %s" % (handle, (d.color, d.layer, d.linetype, d.lineweight)))
            if d.hasattr("true_color"):
                fail("line %s keeps its true colour" % handle)
        elif entity.dxfattribs() != before[handle].dxfattribs():
            fail("entity %s changed: %s / %s" % (handle, entity.dxfattribs(), before[handle].dxfattribs()))

    gone = audited(deleted)
    if insert_handle in by_handle(gone) or any(h in gone.entitydb for h in owned):
        fail("the deleted INSERT or what it owns is still there")
    if set(by_handle(gone)) != set(before) - {insert_handle, circle.dxf.handle, grouped.dxf.handle}:
        fail("the delete took other entities")
    for path in (changed, cell, deleted, exported):
        if dangling(path):
            fail(path + ": pointers that name nothing: %s" % dangling(path))
    if circle.get_extension_dict().dictionary.dxf.handle in gone.entitydb:
        fail("the circle's extension dictionary outlived it")
    if [e.dxf.handle for e in gone.groups.get("PAIR")] != [lines[0].dxf.handle]:
        fail("the group holds %s" % [e.dxf.handle for e in gone.groups.get("PAIR")])

    if set(by_handle(audited(exported))) != line_handles:
        fail("the export holds other entities than the lines")
    shutil.rmtree(folder)
    print("ezdxf reads the saved drawings back")


if __name__ == "__main__":
    main()
