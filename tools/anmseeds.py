#!/usr/bin/env python3
"""Writes the seeds of the animation and mesh fuzz target (tests/fuzz/corpus/fuzz_anim_mesh/).

    python3 tools/anmseeds.py <that folder>

Each seed is one selector byte and a file: selector & 3 picks the reader (0 the chunked ".anm"
form, 1 the XML form, 2 the mesh), 0x04 overrides the image and mask names with the target's sheet,
0x08 doubles the scale and the high four bits are the draw flags. The files name "sheet.png", the
8 x 8 sheet the target serves beside them, so that they load and their frames are drawn.
"""
import pathlib
import struct
import sys


def anm_string(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


def anm_frame(version, reg, rect, alpha, transform, name, anchors):
    out = struct.pack("<6i", *reg, *rect)
    if version > 1:
        out += struct.pack("<f", alpha)
    out += struct.pack("<6f", *transform) + anm_string(name)
    out += struct.pack("<i", len(anchors))
    for x, y, anchor in anchors:
        out += struct.pack("<2i", x, y) + anm_string(anchor)
    return out


def anm(version, frames, script=None, image="sheet.png", mask=""):
    out = b"ANIM" + struct.pack("<2i", 0, version) + anm_string("walk") + anm_string("walk.psd")
    out += b"IMGN" + struct.pack("<4i", 4, 4, 8, 8)
    if version == 1:
        out += struct.pack("<4f", 0.0, 0.0, 1.0, 1.0)
    out += anm_string(image) + anm_string(mask)
    out += b"FRMS" + struct.pack("<i", len(frames)) + b"".join(frames)
    if script is not None:
        out += b"SCRP" + anm_string(script)
    return out


ABSENT = (-10000000.0, 0.0, 0.0, 0.0, 0.0, 0.0)
TURNED = (0.0, 1.0, -1.0, 0.0, 2.0, 3.0)


def seeds():
    two = [
        anm_frame(2, (1, 2), (0, 0, 4, 4), 0.5, ABSENT, "first", [(1, 1, "hand"), (3, 0, "foot")]),
        anm_frame(2, (2, 2), (4, 0, 4, 8), 1.0, TURNED, "second", [(0, 7, "hand")]),
    ]
    yield "anm_v2_anchors_script", b"\x00" + anm(2, two, "function DoAnim()\n delay(10);\nend\n")
    one = [anm_frame(1, (0, 0), (0, 0, 8, 8), 0.0, (1.0, 0.0, 0.0, 1.0, 0.0, 0.0), "", [])]
    yield "anm_v1_default_script", b"\x14" + anm(1, one, image="missing.png", mask="mask.png")
    three = [anm_frame(3, (4, 4), (x, 2, 2, 3), 0.25 * x, ABSENT, "f", []) for x in range(3)]
    yield "anm_v3_mirrored", b"\x38" + anm(3, three, "", mask="sheet.png")
    yield "xml_frames_anchors", b"\x01" + b"""<sequence name="walk" source="walk.psd">
<img regx="4" regy="4" w="8" h="8" name="sheet.png" mask="sheet.png"/>
<framelist>
<frame x="0" y="0" w="4" h="4" name="a" alpha="0.5" regx="1" regy="2" xform="0 1 -1 0 2 3">
<anchor name="hand" x="1" y="1"/><anchor name="foot" x="3" y="0"/>
</frame>
<frame x="4" y="0" w="4" h="8" name="b"/>
<frame x="2" y="2" w="6" h="6" regx="" xform="1 0 0 1"><anchor name="hand" x="-2" y="9"/></frame>
<note/>
</framelist>
<script luascript="function DoAnim() delay(30); frames{1,2,3}; end"/>
</sequence>
"""
    yield "xml_script_text", b"\x1d" + b"""<sequence name="s"><img w="8" h="8" name="none.png"/>
<framelist><frame w="8" h="8" xform="2 0 0 2 0 0" alpha=""/><frame x="1" y="1" w="3" h="3"/>
</framelist><script>function DoAnim()
    frames{2,1};
end</script></sequence>
"""
    vertices = [(0, 0, 0, 0, 0, 1000, 0, 0), (1500, 0, 0, 0, 0, 1000, 1000, 0),
                (0, -250, 32767, 0, 0, 1000, 0, 1000)]
    mesh = b"TRIS" + struct.pack("<2H", len(vertices), 1)
    mesh += b"".join(struct.pack("<8h", *v) for v in vertices) + struct.pack("<3H", 0, 1, 2)
    yield "mesh_triangle", b"\x02" + mesh


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
