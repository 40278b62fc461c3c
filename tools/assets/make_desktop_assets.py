#!/usr/bin/env python3
# Writes assets/tray.ico, tray_unread.ico, velmora.ico, icon_1024.png, sent.wav and received.wav:
#   python3 tools/assets/make_desktop_assets.py assets
import math, struct, wave, zlib, sys
out = sys.argv[1]

def png(w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows += bytes(pixel(x, y))
    def chunk(t, d):
        c = struct.pack('>I', len(d)) + t + d
        return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(rows), 9)) + chunk(b'IEND', b''))

def cover(d, r):  # anti-aliased coverage of a disc edge
    return max(0.0, min(1.0, r - d + 0.5))

GREEN = (0x1f, 0x9d, 0x74)
def mark(size, dot):
    c = size / 2
    def px(x, y):
        fx, fy = x + 0.5, y + 0.5
        # rounded square
        k = size * 0.22
        dx = max(abs(fx - c) - (c - k), 0); dy = max(abs(fy - c) - (c - k), 0)
        a = cover(math.hypot(dx, dy), k)
        col = GREEN
        # a white roof-and-house mark: a triangle over a square
        u, v = fx / size, fy / size
        roof = v > 0.22 and v < 0.48 and abs(u - 0.5) < (v - 0.22) * 1.25
        body = 0.46 <= v <= 0.76 and 0.30 <= u <= 0.70
        door = 0.58 <= v <= 0.76 and 0.45 <= u <= 0.55
        if (roof or body) and not door:
            col = (255, 255, 255)
        if dot:
            dd = math.hypot(fx - size * 0.78, fy - size * 0.22)
            da = cover(dd, size * 0.22)
            if da > 0:
                col = tuple(int(col[i] * (1 - da) + (0xf0, 0x44, 0x38)[i] * da) for i in range(3))
                a = max(a, da)
        return (*col, int(a * 255))
    return px

def icon(size, dot):
    return png(size, size, mark(size, dot))

def dib(size, px):  # an icon image as a 32-bit bottom-up DIB with an all-clear mask
    mask_row = ((size + 31) // 32) * 4
    head = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, size * size * 4 + mask_row * size, 0, 0, 0, 0)
    rows = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = px(x, y)
            rows += bytes((b, g, r, a))
    return head + bytes(rows) + bytes(mask_row * size)

def ico(images):
    head = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''; data = b''
    for size, blob in images:
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return head + entries + data

# The tray pictures hold DIBs: Qt's icon reader decodes those itself, while a PNG entry makes it
# load every image format plugin it has, which start-up then waits for.
for name, dot in (('tray.ico', False), ('tray_unread.ico', True)):
    open(f'{out}/{name}', 'wb').write(ico([(16, dib(16, mark(16, dot))), (32, dib(32, mark(32, dot)))]))
open(f'{out}/icon_1024.png', 'wb').write(icon(1024, False))
# The Windows executable's icon: 16 to 128 pixels as DIBs, 256 as PNG, 32 bits each.
open(f'{out}/velmora.ico', 'wb').write(ico([(s, dib(s, mark(s, False))) for s in (16, 24, 32, 48, 64, 128)]
                                           + [(256, icon(256, False))]))

def tone(name, notes):
    rate = 22050
    frames = bytearray()
    for freq, dur in notes:
        n = int(rate * dur)
        for i in range(n):
            t = i / rate
            env = min(1.0, i / (rate * 0.005)) * math.exp(-t * 9)
            s = 0.5 * env * math.sin(2 * math.pi * freq * t)
            frames += struct.pack('<h', int(s * 32767))
    w = wave.open(f'{out}/{name}', 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(bytes(frames)); w.close()

tone('sent.wav', [(880, 0.09), (1320, 0.12)])
tone('received.wav', [(1046, 0.10), (784, 0.16)])
