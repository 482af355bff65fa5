#!/usr/bin/env python3
"""Writes the studio's built-in sample projects (StudioSampleNum_<N>.json): plain JSON project
records whose pictures are plain base64 PNG, six frames each of a shape moving across the
canvas, every frame with a 400 x 225 thumbnail. Run it from this folder; the output is
committed, so the build needs no Python."""
import base64, json, struct, zlib

W, H = 640, 360
TW, TH = 400, 225


def png(width, height, rows, palette):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    pal = b"".join(bytes(c) for c in palette)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", pal) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def picture(width, height, cx, cy, r, sq):
    rows = []
    for y in range(height):
        row = bytearray(width)
        for x in range(width):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                row[x] = 1
            elif abs(x - sq[0]) <= sq[2] and abs(y - sq[1]) <= sq[2]:
                row[x] = 2
        rows.append(row)
    return rows


COLOURS = [((230, 40, 40), (30, 60, 200)), ((240, 150, 20), (20, 140, 60)), ((40, 160, 220), (200, 30, 120)),
           ((120, 60, 200), (240, 200, 20)), ((20, 170, 120), (220, 60, 30)), ((220, 40, 160), (40, 40, 40)),
           ((90, 90, 230), (250, 130, 40)), ((200, 200, 30), (30, 120, 200)), ((160, 80, 40), (60, 200, 200)),
           ((30, 30, 30), (230, 30, 60))]
FRAMES = 6

for n in range(1, 11):
    shape, square = COLOURS[n - 1]
    palette = [(255, 255, 255), shape, square]
    frames = []
    for f in range(FRAMES):
        t = f / (FRAMES - 1)
        cx, cy = int(80 + t * (W - 160)), int(H / 2 + (n % 3 - 1) * 60)
        sq = (int(W - 80 - t * (W - 160)), int(H / 4 + n * 5), 24)
        full = png(W, H, picture(W, H, cx, cy, 50, sq), palette)
        sx, sy = TW / W, TH / H
        thumb = png(TW, TH, picture(TW, TH, int(cx * sx), int(cy * sy), int(50 * sx),
                                    (int(sq[0] * sx), int(sq[1] * sy), int(24 * sx))), palette)
        frames.append(json.dumps({"index": f + 1, "image": base64.b64encode(full).decode(), "imageBytes": [],
                                  "thumbnail": base64.b64encode(thumb).decode()}, separators=(",", ":")))
    record = {"frameCount": FRAMES, "frames": frames, "background": "", "soundFile": ""}
    with open("StudioSampleNum_%d.json" % n, "w") as out:
        out.write(json.dumps(record, separators=(",", ":")))
