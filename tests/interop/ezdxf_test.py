"""A DXF drawing written by another program (ezdxf), changed and saved by hst, read back by that program.

ezdxf (Debian's python3-ezdxf) writes a drawing of R2018 with a layer table, linetypes, a block with
attributes, lines (one with a true colour), a circle, a polyline, an INSERT with ATTRIBs and an MTEXT. The
host opens it, changes the lines' level, colour, line style and weight, saves; deletes the INSERT, saves;
exports the lines. ezdxf reads each saved file back: its audit finds no error, the lines carry the new
groups (the true colour gone), every other entity reads as it did, and the deleted INSERT has taken its
ATTRIBs and SEQEND with it.

Usage: ezdxf_test.py <hst binary> <work folder>
"""
import os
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
    if auditor.has_errors:
        fail(path + ": ezdxf's audit finds errors: " + "; ".join(e.message for e in auditor.errors))
    return doc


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
    block.add_line((0, 0), (1, 0))
    block.add_attdef("NUMBER", (0, 0), dxfattribs={"height": 0.5})
    msp = doc.modelspace()
    lines = [
        msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Walls", "color": 3}),
        msp.add_line((0, 1), (10, 1), dxfattribs={"layer": "Walls", "color": 5, "true_color": 0x102030}),
    ]
    msp.add_circle((5, 5), 2, dxfattribs={"layer": "Doors"})
    msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)], dxfattribs={"layer": "Doors", "linetype": "DASHED"})
    insert = msp.add_blockref("DOOR", (3, 3), dxfattribs={"layer": "Doors"})
    insert.add_auto_attribs({"NUMBER": "101"})
    msp.add_mtext("First\\PSecond", dxfattribs={"layer": "Walls", "char_height": 1})
    doc.saveas(start)
    original = audited(start)
    before = by_handle(original)
    line_handles = {e.dxf.handle for e in lines}
    insert_handle = insert.dxf.handle
    owned = [a.dxf.handle for a in insert.attribs] + [insert.seqend.dxf.handle]

    changed, deleted, exported = (os.path.join(folder, n) for n in ("changed.dxf", "deleted.dxf", "lines.dxf"))
    script = "\n".join([
        "PICKATTR MODE SELECTION", "PICKATTR TYPE NONE", "PICKATTR TYPE LINE", "PICKATTR EXECUTE",
        "CHANGE COLOR 1", "CHANGE LEVEL Doors", "CHANGE STYLE DASHED", "CHANGE WEIGHT 7",
        "SAVE " + changed, "EXPORT " + exported,
        "PICKATTR TYPE NONE", "PICKATTR TYPE CELL", "PICKATTR EXECUTE", "DELETE", "SAVE " + deleted, ""])
    run = subprocess.run([hst, "--design", start, "--app", "pickattr", "--script", "-"], input=script,
                         capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        fail("hst failed: " + run.stdout + run.stderr)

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
    if set(by_handle(gone)) != set(before) - {insert_handle}:
        fail("the delete took other entities")

    if set(by_handle(audited(exported))) != line_handles:
        fail("the export holds other entities than the lines")
    shutil.rmtree(folder)
    print("ezdxf reads the saved drawings back")


if __name__ == "__main__":
    main()
