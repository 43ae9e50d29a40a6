# Looks of the cargo pieces, one file each under content/models/cargo/:
#   blender -b --factory-startup --python tools/models/cargo.py -- content/models
# Each look is built in the unit space of the simple shape the piece's collider has, so a
# cargo template scales it exactly as it scales the collider: a box look fills the cube
# -0.5..0.5; a cylinder look has radius 0.5 and height 2 along y; a capsule look (logs,
# sacks) fits a capsule of radius 0.5 and height 2 along y. One node, named Piece.
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Node, export, mat, out_dir, reset  # noqa: E402


def planked(n, c, c2, horizontal=True, boards=4):
    """A unit crate of boards with a darker frame on the edges."""
    n.box((0, 0, 0), (0.96, 0.96, 0.96), c2)
    for k in range(boards):
        y = -0.5 + (k + 0.5) / boards
        for s in (-1, 1):
            n.box((0, y, s * 0.49), (0.98, 1.0 / boards - 0.04, 0.03), c)
            n.box((s * 0.49, y, 0), (0.03, 1.0 / boards - 0.04, 0.98), c)
    for x in (-0.48, 0.48):
        for z in (-0.48, 0.48):
            n.box((x, 0, z), (0.08, 1.0, 0.08), c2)
    for y in (-0.48, 0.48):
        for s in (-1, 1):
            n.box((0, y, s * 0.48), (1.0, 0.06, 0.08), c2)
            n.box((s * 0.48, y, 0), (0.08, 0.06, 1.0), c2)


def hoops(n, ys, m, r=0.505):
    for y in ys:
        n.cyl((0, y, 0), r, 0.06, m, axis='y', seg=24)


LOOKS = {}


def look(fn):
    LOOKS[fn.__name__] = fn
    return fn


@look
def cardboard():
    n = Node('Piece')
    n.box((0, 0, 0), (1, 1, 1), mat('Cardboard', (0.7, 0.55, 0.35), rough=0.95), bevel=0.02)
    tape = mat('Tape', (0.85, 0.75, 0.5), rough=0.4)
    n.box((0, 0.5, 0), (0.18, 0.01, 1.01), tape)
    n.box((0, 0.2, 0.5), (0.18, 0.6, 0.01), tape)
    n.box((0, 0.2, -0.5), (0.18, 0.6, 0.01), tape)
    n.box((0.3, 0.1, 0.505), (0.2, 0.15, 0.005), mat('Label', (0.95, 0.95, 0.92), rough=0.7))
    return n


@look
def crate():
    n = Node('Piece')
    planked(n, mat('CrateBoards', (0.62, 0.46, 0.28), rough=0.9), mat('CrateFrame', (0.45, 0.32, 0.18), rough=0.9))
    return n


@look
def machine_crate():
    n = Node('Piece')
    planked(n, mat('CrateBoards', (0.42, 0.5, 0.38), rough=0.9), mat('CrateFrame', (0.3, 0.36, 0.28), rough=0.9))
    strap = mat('Strap', (0.1, 0.1, 0.1), rough=0.6)
    for z in (-0.25, 0.25):
        n.box((0, 0, z), (1.02, 1.02, 0.05), strap)
    n.box((0, 0.1, 0.52), (0.3, 0.2, 0.01), mat('Stencil', (0.9, 0.85, 0.2), rough=0.8))
    return n


@look
def fruit_crate():
    n = Node('Piece')
    c = mat('CrateBoards', (0.55, 0.4, 0.24), rough=0.9)
    n.box((0, -0.45, 0), (1, 0.1, 1), c)
    for k in range(3):
        y = -0.3 + k * 0.33
        for s in (-1, 1):
            n.box((0, y, s * 0.47), (1, 0.22, 0.06), c)
            n.box((s * 0.47, y, 0), (0.06, 0.22, 1), c)
    return n


@look
def bin():
    n = Node('Piece')
    c = mat('BinWood', (0.4, 0.32, 0.2), rough=0.9)
    n.box((0, -0.45, 0), (1, 0.1, 1), c)
    for s in (-1, 1):
        n.box((0, 0, s * 0.47), (1, 1, 0.06), c)
        n.box((s * 0.47, 0, 0), (0.06, 1, 1), c)
        n.box((0, -0.2, s * 0.505), (1.0, 0.08, 0.02), mat('BinBand', (0.25, 0.2, 0.12), rough=0.9))
    return n


@look
def bale_square():
    n = Node('Piece')
    n.box((0, 0, 0), (1, 1, 1), mat('Straw', (0.88, 0.76, 0.42), rough=1.0), bevel=0.06)
    twine = mat('Twine', (0.55, 0.2, 0.1), rough=0.9)
    for x in (-0.25, 0.25):
        n.box((x, 0, 0), (0.03, 1.02, 1.02), twine)
    return n


@look
def bricks():
    n = Node('Piece')
    wood = mat('Pallet', (0.6, 0.48, 0.3), rough=0.9)
    n.box((0, -0.44, 0), (1, 0.12, 1), wood)
    brick = mat('Brick', (0.66, 0.3, 0.22), rough=0.95)
    mortar = mat('Mortar', (0.7, 0.66, 0.6), rough=1.0)
    n.box((0, 0.06, 0), (0.96, 0.86, 0.96), mortar)
    for row in range(6):
        y = -0.33 + row * 0.145
        off = 0.12 if row % 2 else 0.0
        for k in range(4):
            x = -0.36 + k * 0.24 + off
            if x > 0.45:
                continue
            for s in (-1, 1):
                n.box((x, y, s * 0.485), (0.22, 0.12, 0.03), brick)
                n.box((s * 0.485, y, x), (0.03, 0.12, 0.22), brick)
    n.box((0, 0.5, 0), (0.9, 0.01, 0.9), brick)
    return n


@look
def money():
    n = Node('Piece')
    n.box((0, 0, 0), (1, 1, 1), mat('Notes', (0.35, 0.55, 0.32), rough=0.6), bevel=0.03)
    wrap = mat('Wrap', (0.85, 0.9, 0.88), rough=0.1, alpha=0.35)
    n.box((0, 0, 0), (1.02, 1.02, 1.02), wrap)
    for y in (-0.2, 0.2):
        n.box((0, y, 0), (1.03, 0.08, 1.03), mat('Band', (0.95, 0.9, 0.7), rough=0.7))
    return n


@look
def gabion():
    n = Node('Piece')
    stone = mat('Stones', (0.52, 0.5, 0.46), rough=1.0)
    stone2 = mat('Stones2', (0.42, 0.41, 0.38), rough=1.0)
    n.box((0, 0, 0), (0.94, 0.94, 0.94), stone2)
    k = 0
    for y in (-0.3, 0.0, 0.3):
        for x in (-0.3, 0.0, 0.3):
            for s in (-1, 1):
                n.ico((x, y, s * 0.45), 0.14, stone if k % 2 else stone2, subdiv=1, jitter=0.2, seed=k)
                n.ico((s * 0.45, y, x), 0.14, stone2 if k % 2 else stone, subdiv=1, jitter=0.2, seed=k + 50)
                k += 1
    wire = mat('Wire', (0.6, 0.62, 0.64), rough=0.4, metal=0.8)
    for t in (-0.5, -0.25, 0, 0.25, 0.5):
        for s in (-1, 1):
            n.box((t, 0, s * 0.5), (0.015, 1.0, 0.015), wire)
            n.box((0, t, s * 0.5), (1.0, 0.015, 0.015), wire)
            n.box((s * 0.5, 0, t), (0.015, 1.0, 0.015), wire)
            n.box((s * 0.5, t, 0), (0.015, 0.015, 1.0), wire)
    return n


@look
def plywood():
    n = Node('Piece')
    a = mat('Ply', (0.82, 0.68, 0.46), rough=0.9)
    b = mat('PlyEdge', (0.7, 0.56, 0.36), rough=0.9)
    n.box((0, -0.42, 0), (0.9, 0.16, 0.9), mat('Batten', (0.45, 0.33, 0.2), rough=0.9))
    for k in range(8):
        n.box((0, -0.3 + k * 0.1, 0), (1.0, 0.085, 1.0), a if k % 2 else b)
    return n


@look
def beam():
    n = Node('Piece')
    n.box((0, 0, 0), (1, 1, 1), mat('Beam', (0.6, 0.45, 0.28), rough=0.9), bevel=0.05)
    end = mat('BeamEnd', (0.75, 0.6, 0.38), rough=0.9)
    for z in (-0.5, 0.5):
        n.box((0, 0, z), (0.9, 0.9, 0.01), end)
    return n


@look
def lumber():
    n = Node('Piece')
    a = mat('Plank', (0.78, 0.6, 0.38), rough=0.9)
    b = mat('PlankEnd', (0.68, 0.5, 0.3), rough=0.9)
    for row in range(4):
        for col in range(4):
            n.box((-0.375 + col * 0.25, -0.375 + row * 0.25, 0), (0.24, 0.23, 1.0), a if (row + col) % 2 else b)
    strap = mat('Strap', (0.1, 0.1, 0.1), rough=0.6)
    for z in (-0.3, 0.3):
        n.box((0, 0, z), (1.02, 1.02, 0.03), strap)
    return n


def barrel_look(body, rim, extras=None):
    n = Node('Piece')
    n.cyl((0, 0, 0), 0.5, 2.0, body, axis='y', seg=24)
    n.cyl((0, 1.0, 0), 0.47, 0.02, rim, axis='y', seg=24)
    if extras:
        extras(n)
    return n


@look
def oil_barrel():
    steel = mat('Drum', (0.12, 0.2, 0.45), rough=0.4, metal=0.5)
    rim = mat('DrumTop', (0.2, 0.28, 0.5), rough=0.4, metal=0.5)

    def ex(n):
        hoops(n, (-0.95, -0.35, 0.35, 0.95), steel, r=0.51)
        n.cyl((0.25, 1.02, 0.1), 0.06, 0.04, rim, axis='y', seg=10)
    return barrel_look(steel, rim, ex)


@look
def plastic_barrel():
    blue = mat('Plastic', (0.1, 0.45, 0.75), rough=0.5)

    def ex(n):
        hoops(n, (-0.5, 0.5), blue, r=0.51)
        n.cyl((0.25, 1.03, 0), 0.08, 0.06, mat('Bung', (0.9, 0.9, 0.9), rough=0.5), axis='y', seg=10)
    return barrel_look(blue, blue, ex)


@look
def wood_barrel():
    n = Node('Piece')
    oak = mat('Oak', (0.45, 0.28, 0.14), rough=0.85)
    hoop = mat('Hoop', (0.2, 0.2, 0.2), rough=0.5, metal=0.6)
    # Bulged: two cones meeting at the middle.
    n.cyl((0, 0.5, 0), 0.5, 1.0, oak, axis='y', seg=20, radius2=0.42)
    n.cyl((0, -0.5, 0), 0.42, 1.0, oak, axis='y', seg=20, radius2=0.5)
    for y, r in ((-0.85, 0.45), (-0.35, 0.5), (0.35, 0.5), (0.85, 0.45)):
        n.cyl((0, y, 0), r + 0.012, 0.07, hoop, axis='y', seg=20)
    return n


@look
def gas_cylinder():
    n = Node('Piece')
    y = mat('GasPaint', (0.85, 0.75, 0.15), rough=0.4, metal=0.3)
    n.cyl((0, -0.1, 0), 0.5, 1.7, y, axis='y', seg=16)
    n.sphere((0, 0.75, 0), 0.5, y, seg=16, rings=8, scale=(1, 0.5, 1))
    n.cyl((0, 0.95, 0), 0.16, 0.12, mat('Valve', (0.6, 0.6, 0.6), rough=0.3, metal=0.8), axis='y', seg=10)
    n.cyl((0, -0.2, 0), 0.505, 0.25, mat('GasBand', (0.1, 0.3, 0.6), rough=0.4), axis='y', seg=16)
    return n


@look
def bale_round():
    n = Node('Piece')
    hay = mat('Hay', (0.8, 0.68, 0.35), rough=1.0)
    end = mat('HayEnd', (0.7, 0.58, 0.28), rough=1.0)
    n.cyl((0, 0, 0), 0.5, 1.94, hay, axis='y', seg=24, bevel=0.06)
    for r in (0.15, 0.3, 0.42):
        for y in (-0.985, 0.985):
            n.cyl((0, y, 0), r, 0.012, end, axis='y', seg=20, caps=True)
    net = mat('Net', (0.9, 0.9, 0.85), rough=0.8)
    hoops(n, (-0.6, 0.0, 0.6), net, r=0.502)
    return n


@look
def barrier_drum():
    n = Node('Piece')
    orange = mat('BarrierOrange', (0.95, 0.45, 0.05), rough=0.5)
    white = mat('BarrierWhite', (0.95, 0.95, 0.92), rough=0.5, emission=(0.15, 0.15, 0.15))
    n.cyl((0, -0.5, 0), 0.5, 1.0, orange, axis='y', seg=20, radius2=0.46)
    n.cyl((0, 0.45, 0), 0.46, 0.9, orange, axis='y', seg=20, radius2=0.4)
    for y, r in ((-0.6, 0.49), (-0.2, 0.475), (0.25, 0.45), (0.65, 0.425)):
        n.cyl((0, y, 0), r + 0.01, 0.15, white, axis='y', seg=20)
    n.cyl((0, -0.97, 0), 0.55, 0.06, mat('BarrierBase', (0.1, 0.1, 0.1), rough=0.8), axis='y', seg=20)
    return n


@look
def cable_reel():
    n = Node('Piece')
    wood = mat('ReelWood', (0.55, 0.4, 0.22), rough=0.9)
    cable = mat('Cable', (0.08, 0.08, 0.08), rough=0.6)
    for y in (-0.93, 0.93):
        n.cyl((0, y, 0), 0.5, 0.14, wood, axis='y', seg=24)
    n.cyl((0, 0, 0), 0.38, 1.72, cable, axis='y', seg=24)
    for k in range(8):
        n.cyl((0, -0.8 + k * 0.23, 0), 0.39, 0.12, cable, axis='y', seg=24)
    n.cyl((0, 0, 0), 0.1, 2.04, mat('Hub', (0.3, 0.3, 0.3), rough=0.5, metal=0.6), axis='y', seg=12)
    return n


def log_look(bark, end):
    n = Node('Piece')
    # Fits the capsule (radius 0.5, 2 long): a cylinder 1.6 long with rounded, cut ends.
    n.cyl((0, 0, 0), 0.5, 1.7, bark, axis='y', seg=14)
    for s in (-1, 1):
        n.cyl((0, s * 0.85, 0), 0.5, 0.1, bark, axis="y", seg=14, radius2=0.44,
              rot=None if s > 0 else (180, 0, 0))
        n.cyl((0, s * 0.9, 0), 0.43, 0.02, end, axis='y', seg=14)
    return n


@look
def log_pine():
    return log_look(mat('PineBark', (0.42, 0.3, 0.18), rough=0.95), mat('PineEnd', (0.85, 0.7, 0.45), rough=0.9))


@look
def log_birch():
    n = log_look(mat('BirchBark', (0.86, 0.83, 0.75), rough=0.8), mat('BirchEnd', (0.9, 0.8, 0.6), rough=0.9))
    marks = mat('BirchMarks', (0.1, 0.1, 0.09), rough=0.9)
    for k in range(9):
        a = math.radians(k * 137)
        n.box((0.5 * math.sin(a), -0.7 + k * 0.17, 0.5 * math.cos(a)), (0.2, 0.05, 0.05), marks,
              rot=(0, math.degrees(a) + 90, 0))
    return n


def sack_look(cloth, tie):
    n = Node('Piece')
    n.sphere((0, 0, 0), 0.5, cloth, seg=16, rings=12, scale=(0.95, 1.9, 0.9))
    for s in (-1, 1):
        n.cyl((0, s * 0.9, 0), 0.16, 0.14, tie, axis='y', seg=10)
    return n


@look
def sack_rice():
    return sack_look(mat('RiceSack', (0.93, 0.9, 0.82), rough=1.0), mat('RiceTie', (0.7, 0.2, 0.15), rough=0.9))


@look
def sack_seed():
    return sack_look(mat('SeedSack', (0.55, 0.7, 0.35), rough=1.0), mat('SeedTie', (0.9, 0.9, 0.85), rough=0.9))


@look
def sack_wheat():
    return sack_look(mat('WheatSack', (0.82, 0.7, 0.4), rough=1.0), mat('WheatTie', (0.35, 0.25, 0.15), rough=0.9))


if __name__ == '__main__':
    out = os.path.join(out_dir(), 'cargo')
    for name, make in LOOKS.items():
        reset()
        export([make()], os.path.join(out, name + '.glb'))
