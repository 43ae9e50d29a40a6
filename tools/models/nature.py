# Trees, rocks, fences, signposts and logs, one small file each (many copies of them are
# drawn instanced):
#   blender -b --factory-startup --python tools/models/nature.py -- content/models
# Each file has one node named after it (Tree, Rock, Fence, Signpost, Log) standing on its
# origin at ground level; the templates scale and place it and add simple colliders.
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Node, export, mat, out_dir, reset  # noqa: E402


def bark():
    return mat('Bark', (0.3, 0.21, 0.13), rough=0.95)


def broadleaf():
    reset()
    t = Node('Tree')
    t.cyl((0, 1.4, 0), 0.24, 2.8, bark(), axis='y', seg=10, radius2=0.17)
    for a, up in ((20, 0.0), (150, 0.4), (260, 0.2)):
        r = math.radians(a)
        t.cyl((0.45 * math.sin(r), 2.6 + up, 0.45 * math.cos(r)), 0.08, 1.2, bark(), axis='y', seg=6,
              rot=(35 * math.cos(r), 0, -35 * math.sin(r)))
    leaf = mat('Leaves', (0.2, 0.38, 0.14), rough=0.9)
    leaf2 = mat('LeavesLight', (0.28, 0.45, 0.17), rough=0.9)
    for i, (x, y, z, r) in enumerate([(0, 4.4, 0, 1.9), (1.0, 3.8, 0.5, 1.3), (-0.9, 3.9, -0.4, 1.4),
                                       (0.2, 3.7, -1.0, 1.2), (-0.3, 5.2, 0.5, 1.2)]):
        t.ico((x, y, z), r, leaf if i % 2 == 0 else leaf2, subdiv=1, jitter=0.12, seed=i + 3, scale=(1, 0.85, 1))
    return t


def pine():
    reset()
    t = Node('Tree')
    t.cyl((0, 1.5, 0), 0.2, 3.0, bark(), axis='y', seg=8, radius2=0.12)
    needles = mat('Needles', (0.1, 0.26, 0.15), rough=0.9)
    for k, (y, r, h) in enumerate([(2.0, 2.0, 2.6), (3.6, 1.6, 2.4), (5.0, 1.15, 2.2), (6.3, 0.7, 1.8)]):
        t.cyl((0, y + h / 2, 0), r, h, needles, axis='y', seg=9, radius2=0.05, rot=(0, k * 20, 0))
    return t


def birch():
    reset()
    t = Node('Tree')
    white = mat('BirchBark', (0.86, 0.84, 0.78), rough=0.8)
    dark = mat('BirchMarks', (0.1, 0.1, 0.09), rough=0.9)
    t.cyl((0, 2.2, 0), 0.14, 4.4, white, axis='y', seg=8, radius2=0.1)
    for k in range(7):
        a = k * 97.0
        r = math.radians(a)
        t.box((0.13 * math.sin(r), 0.6 + 0.55 * k, 0.13 * math.cos(r)), (0.06, 0.03, 0.02), dark, rot=(0, a, 0))
    leaf = mat('BirchLeaves', (0.42, 0.55, 0.2), rough=0.9)
    for i, (x, y, z, r) in enumerate([(0, 5.0, 0, 1.3), (0.6, 4.3, 0.3, 0.9), (-0.5, 4.5, -0.3, 1.0), (0.1, 5.8, 0.1, 0.8)]):
        t.ico((x, y, z), r, leaf, subdiv=1, jitter=0.15, seed=i + 11, scale=(0.9, 1.2, 0.9))
    return t


def rock(seed, squash):
    reset()
    t = Node('Rock')
    stone = mat('Stone', (0.5, 0.48, 0.44), rough=0.95)
    moss = mat('Moss', (0.3, 0.36, 0.2), rough=1.0)
    t.ico((0, 0.1, 0), 0.5, stone, subdiv=1, jitter=0.22, seed=seed, scale=(1.1, squash, 0.95))
    t.ico((0.3, 0.0, 0.2), 0.3, stone, subdiv=1, jitter=0.25, seed=seed + 5, scale=(1.0, 0.8, 1.0))
    t.ico((-0.1, 0.38 * squash + 0.05, 0.05), 0.24, moss, subdiv=1, jitter=0.2, seed=seed + 9, scale=(1.3, 0.35, 1.1))
    return t


def fence():
    """A 3 m section of post-and-rail fence along x, posts at both ends."""
    reset()
    t = Node('Fence')
    wood = mat('FenceWood', (0.45, 0.33, 0.2), rough=0.95)
    for x in (-1.5, 0, 1.5):
        t.box((x, 0.6, 0), (0.12, 1.2, 0.12), wood)
    for y in (0.45, 0.95):
        t.box((0, y, 0.07), (3.1, 0.12, 0.04), wood)
    return t


def signpost():
    reset()
    t = Node('Signpost')
    wood = mat('PostWood', (0.42, 0.3, 0.18), rough=0.95)
    paint = mat('SignPaint', (0.9, 0.86, 0.7), rough=0.7)
    letters = mat('SignLetters', (0.15, 0.1, 0.08), rough=0.7)
    t.box((0, 1.2, 0), (0.12, 2.4, 0.12), wood)
    for y, yaw, d in ((2.05, 20, 1), (1.65, -35, -1)):
        r = math.radians(yaw)
        arm = (d * 0.45 * math.cos(r), y, -d * 0.45 * math.sin(r))
        t.prism([(-0.5, -0.12), (0.35, -0.12), (0.5, 0.0), (0.35, 0.12), (-0.5, 0.12)], 0.04, paint,
                at=arm, rot=(0, yaw + (0 if d > 0 else 180), 0))
        for k in range(4):
            t.box((arm[0] + d * (-0.25 + 0.14 * k) * math.cos(r), y, arm[2] - d * (-0.25 + 0.14 * k) * math.sin(r)),
                  (0.08, 0.1, 0.05), letters, rot=(0, yaw, 0))
    return t


def log():
    """A felled log 2 m long along z, radius 0.5, resting on its side (centre 0.5 up)."""
    reset()
    t = Node('Log')
    t.cyl((0, 0.5, 0), 0.5, 2.0, bark(), axis='z', seg=14)
    rings = mat('LogEnd', (0.78, 0.62, 0.4), rough=0.9)
    for z in (-1.0, 1.0):
        t.cyl((0, 0.5, z), 0.44, 0.02, rings, axis='z', seg=14)
    return t


if __name__ == '__main__':
    out = out_dir()
    for name, make in (('tree_broadleaf', broadleaf), ('tree_pine', pine), ('tree_birch', birch),
                       ('rock_round', lambda: rock(4, 0.8)), ('rock_flat', lambda: rock(17, 0.55)),
                       ('fence', fence), ('signpost', signpost), ('log', log)):
        export([make()], os.path.join(out, name + '.glb'))
