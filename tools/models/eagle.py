# The eagle companion, perched (wings half open), facing +z, origin between its feet:
#   blender -b --factory-startup --python tools/models/eagle.py -- content/models
# Nodes, each turning about its own joint so clips can animate idle poses and flight:
#   Eagle/Body, Eagle/Body/Head, Eagle/Body/WingLeft, Eagle/Body/WingRight, Eagle/Body/Tail
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Node, export, mat, out_dir, reset  # noqa: E402


def wing(node, side, M):
    """A wing spread along x (side -1 left, +1 right) from the shoulder, with finger feathers at the tip."""
    s = side
    # Outline seen from above as (x, z): leading edge forward, trailing edge back.
    out = [(0.0, 0.1), (0.3, 0.16), (0.62, 0.12), (0.86, 0.02), (0.98, -0.06),
           (0.9, -0.14), (0.78, -0.2), (0.6, -0.3), (0.35, -0.34), (0.1, -0.28), (0.0, -0.16)]
    # prism() outlines x/y and pushes out along z: turned flat, y is the thickness.
    node.prism([(s * x, z) for x, z in out], 0.035, M['feather'], rot=(90, 0, 0))
    # Darker flight feathers along the trailing edge and the fingers at the tip.
    for k in range(5):
        a = math.radians(-10 - 12 * k)
        node.box((s * (0.9 + 0.1 * math.cos(a)), 0.0, -0.06 + 0.1 * math.sin(a)), (0.2, 0.02, 0.045), M['dark'],
                 rot=(0, -s * math.degrees(a), 0))
    node.box((s * 0.5, -0.005, -0.27), (0.6, 0.025, 0.12), M['dark'])
    node.box((s * 0.25, 0.02, 0.02), (0.42, 0.05, 0.2), M['feather'], bevel=0.02)


def eagle():
    reset()
    M = dict(
        feather=mat('Feather', (0.24, 0.15, 0.08), rough=0.9),
        dark=mat('FlightFeather', (0.12, 0.08, 0.05), rough=0.9),
        white=mat('WhiteFeather', (0.92, 0.91, 0.86), rough=0.85),
        beak=mat('Beak', (0.95, 0.7, 0.1), rough=0.4),
        eye=mat('Eye', (0.05, 0.04, 0.02), rough=0.1),
        iris=mat('Iris', (0.9, 0.75, 0.2), rough=0.2),
    )
    root = Node('Eagle')
    body = root.child('Body', (0, 0.32, 0), rot=(-25, 0, 0))
    body.sphere((0, 0, 0), 0.16, M['feather'], seg=16, rings=10, scale=(0.95, 0.9, 1.7))
    body.sphere((0, -0.03, 0.12), 0.12, M['feather'], seg=14, rings=8, scale=(1.0, 1.0, 1.1))
    # Legs with yellow feet, under the body (the body leans forward, so the legs lean back).
    for s in (-1, 1):
        leg = (s * 0.06, -0.2, 0.04)
        body.cyl(leg, 0.03, 0.16, M['feather'], axis='y', seg=8, rot=(25, 0, 0))
        body.cyl((s * 0.06, -0.3, 0.0), 0.014, 0.1, M['beak'], axis='y', seg=6, rot=(25, 0, 0))
        for k in (-1, 0, 1):
            body.box((s * 0.06 + k * 0.02, -0.345, 0.04), (0.015, 0.015, 0.07), M['beak'], rot=(25, k * 20, 0))
    head = body.child('Head', (0, 0.1, 0.25), rot=(25, 0, 0))
    head.sphere((0, 0.05, 0.02), 0.085, M['white'], seg=14, rings=10, scale=(0.95, 1.0, 1.15))
    head.cyl((0, -0.02, -0.02), 0.08, 0.12, M['white'], axis='y', seg=12)
    head.cyl((0, 0.04, 0.12), 0.03, 0.08, M['beak'], axis='z', seg=10, radius2=0.018)
    head.sphere((0, 0.025, 0.165), 0.02, M['beak'], seg=8, rings=6, scale=(0.9, 1.2, 1.0))
    for s in (-1, 1):
        head.sphere((s * 0.055, 0.07, 0.07), 0.016, M['iris'], seg=8, rings=6)
        head.sphere((s * 0.066, 0.07, 0.074), 0.008, M['eye'], seg=6, rings=4)
    wl = body.child('WingLeft', (-0.13, 0.06, 0.05), rot=(0, -12, -14))
    wing(wl, -1, M)
    wr = body.child('WingRight', (0.13, 0.06, 0.05), rot=(0, 12, 14))
    wing(wr, 1, M)
    tail = body.child('Tail', (0, -0.02, -0.25))
    tail.prism([(-0.06, 0.0), (0.06, 0.0), (0.16, -0.3), (0.0, -0.34), (-0.16, -0.3)], 0.03, M['white'],
               rot=(80, 0, 0))
    return root


if __name__ == '__main__':
    out = out_dir()
    export([eagle()], os.path.join(out, 'eagle.glb'))
