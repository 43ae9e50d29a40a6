# The locations' buildings and props, one set-piece file per location:
#   blender -b --factory-startup --python tools/models/places.py -- content/models
# Each file's top-level nodes are separate pieces standing on the ground (y = 0) around the
# origin, so a template can place the whole set or add a collider to one piece by name.
# Pieces (footprint in metres, x by z, height), for colliders:
#   farm.glb          Farmhouse (8 x 6, 7.2), Barn (10 x 14, 8.5), Silo (r 2, 10.5), HayBales, Fences
#   quarry.glb        Crusher (6 x 5, 9), Conveyor, GravelHeap1..3 (r 4 / 3.2 / 2.6), QuarryOffice (4 x 3, 3)
#   sawmill.glb       Mill (8 x 16, 6.5), LogPile1, LogPile2 (6 x 3.4, 1.8), PlankStacks, MillChimney
#   harbour.glb       Shed1 (12 x 8, 6.5), Shed2 (9 x 7, 5.5), Crane (4 x 4, 13), Pier (8 x 20, 1), Bollards
#   village.glb       House1..3 (6 x 5, 6.5), Church (7 x 14, 8; tower 4 x 4, 18), Well
#   mine.glb          MineHead (6 x 6, 14), EngineHouse (8 x 6, 6), Rails, RailCart1..3 (1.2 x 2, 1.3), SpoilHeap
#   fuel_station.glb  Canopy (10 x 7, 4.8), Pump1, Pump2 (0.8 x 0.5, 1.8), Shop (8 x 6, 3.6), PriceSign
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Node, export, mat, out_dir, reset  # noqa: E402


def M():
    return dict(
        plaster=mat('Plaster', (0.86, 0.8, 0.68), rough=0.9),
        white=mat('WhiteWall', (0.9, 0.9, 0.86), rough=0.9),
        stone=mat('StoneWall', (0.55, 0.53, 0.5), rough=0.95),
        brick=mat('Brick', (0.55, 0.25, 0.17), rough=0.95),
        red=mat('BarnRed', (0.55, 0.12, 0.08), rough=0.85),
        timber=mat('Timber', (0.45, 0.32, 0.19), rough=0.9),
        darkwood=mat('DarkWood', (0.26, 0.17, 0.1), rough=0.9),
        roof=mat('RoofTiles', (0.5, 0.2, 0.13), rough=0.85),
        slate=mat('Slate', (0.25, 0.27, 0.3), rough=0.8),
        tin=mat('Corrugated', (0.55, 0.58, 0.6), rough=0.5, metal=0.5),
        steel=mat('Steel', (0.35, 0.37, 0.4), rough=0.5, metal=0.6),
        yellow=mat('SafetyYellow', (0.9, 0.7, 0.1), rough=0.6),
        glass=mat('Window', (0.16, 0.22, 0.28), rough=0.1),
        frame=mat('WindowFrame', (0.92, 0.92, 0.9), rough=0.7),
        door=mat('Door', (0.35, 0.2, 0.1), rough=0.8),
        gravel=mat('Gravel', (0.58, 0.56, 0.52), rough=1.0),
        sand=mat('Sand', (0.7, 0.62, 0.45), rough=1.0),
        coal=mat('Spoil', (0.2, 0.19, 0.18), rough=1.0),
        straw=mat('Straw', (0.85, 0.72, 0.35), rough=1.0),
        bark=mat('Bark', (0.32, 0.22, 0.13), rough=0.95),
        logend=mat('LogEnd', (0.78, 0.62, 0.4), rough=0.9),
        rust=mat('Rust', (0.45, 0.22, 0.1), rough=0.8, metal=0.3),
        black=mat('Black', (0.06, 0.06, 0.06), rough=0.8),
        green=mat('GreenPaint', (0.15, 0.4, 0.22), rough=0.6),
        blue=mat('BluePaint', (0.15, 0.3, 0.6), rough=0.5),
        signlight=mat('SignLight', (1, 1, 0.9), emission=(0.9, 0.85, 0.6), strength=1.0),
    )


def window(n, at, w, h, facing, m):
    """A window with a frame on a wall facing +z/-z/+x/-x (facing = 'z', '-z', 'x', '-x')."""
    x, y, z = at
    if facing in ('z', '-z'):
        s = 1 if facing == 'z' else -1
        n.box((x, y, z + s * 0.03), (w + 0.14, h + 0.14, 0.05), m['frame'])
        n.box((x, y, z + s * 0.06), (w, h, 0.03), m['glass'])
        n.box((x, y, z + s * 0.08), (0.05, h, 0.02), m['frame'])
        n.box((x, y - h / 2 - 0.08, z + s * 0.1), (w + 0.25, 0.06, 0.14), m['frame'])
    else:
        s = 1 if facing == 'x' else -1
        n.box((x + s * 0.03, y, z), (0.05, h + 0.14, w + 0.14), m['frame'])
        n.box((x + s * 0.06, y, z), (0.03, h, w), m['glass'])
        n.box((x + s * 0.08, y, z), (0.02, h, 0.05), m['frame'])
        n.box((x + s * 0.1, y - h / 2 - 0.08, z), (0.14, 0.06, w + 0.25), m['frame'])


def gable_roof(n, w, d, y, h, m, over=0.35):
    """A pitched roof over a w (x) by d (z) box whose top is at y, ridge along z."""
    hw = w / 2 + over
    n.prism([(-hw, y - 0.1), (hw, y - 0.1), (0, y + h)], d + 2 * over, m)


def house(n, w, d, h, roof_h, wall, roof, m, door_z=True, floors=1, chimney=True):
    n.box((0, h / 2, 0), (w, h, d), wall)
    n.box((0, 0.15, 0), (w + 0.1, 0.3, d + 0.1), m['stone'])
    gable_roof(n, w, d, h, roof_h, roof)
    # Gable ends in the wall colour.
    for s in (-1, 1):
        n.prism([(-w / 2, h), (w / 2, h), (0, h + roof_h - 0.1)], 0.02, wall, at=(0, 0, s * d / 2))
    n.box((0.6, 1.05, d / 2 + 0.03), (1.0, 2.1, 0.08), m['door'])
    n.box((0.6, 2.2, d / 2 + 0.1), (1.4, 0.08, 0.35), m['darkwood'])
    for f in range(floors):
        y = 1.5 + f * (h / floors)
        for x in ([-w / 2 + 1.3] if f == 0 else [-w / 2 + 1.3, 0.6]) + ([w / 2 - 1.2] if w > 6 else []):
            window(n, (x, y, d / 2), 0.9, 1.0, 'z', m)
            window(n, (x, y, -d / 2), 0.9, 1.0, '-z', m)
        for z in (-d / 4, d / 4):
            window(n, (w / 2, y, z), 0.9, 1.0, 'x', m)
            window(n, (-w / 2, y, z), 0.9, 1.0, '-x', m)
    if chimney:
        n.box((w / 4, h + roof_h * 0.7, -d / 4), (0.6, roof_h * 1.2, 0.6), m['brick'])


# ------------------------------------------------------------------ locations

def farm():
    reset()
    m = M()
    fh = Node('Farmhouse', (-9, 0, 2), rot=(0, 90, 0))
    house(fh, 8, 6, 5.0, 2.2, m['plaster'], m['roof'], m, floors=2)
    barn = Node('Barn', (6, 0, -2))
    barn.box((0, 3.0, 0), (10, 6, 14), m['red'])
    barn.box((0, 0.15, 0), (10.1, 0.3, 14.1), m['stone'])
    # Gambrel roof: two slopes per side.
    barn.prism([(-5.4, 5.9), (5.4, 5.9), (3.6, 7.6), (0, 8.5), (-3.6, 7.6)], 14.6, m['slate'])
    for s in (-1, 1):
        barn.prism([(-5, 6), (5, 6), (3.4, 7.5), (0, 8.3), (-3.4, 7.5)], 0.02, m['red'], at=(0, 0, s * 7.0))
        barn.box((0, 2.2, s * 7.04), (4.2, 4.4, 0.08), m['white'])
        barn.box((0, 2.2, s * 7.08), (3.8, 4.0, 0.06), m['red'])
        for k in (-1, 1):
            barn.box((0, 2.2, s * 7.12), (3.9, 0.12, 0.04), m['white'], rot=(0, 0, k * 46))
        barn.box((0, 6.6, s * 7.05), (1.2, 1.0, 0.06), m['darkwood'])
    for z in (-4, 0, 4):
        window(barn, (5, 3.5, z), 1.0, 0.9, 'x', m)
        window(barn, (-5, 3.5, z), 1.0, 0.9, '-x', m)
    silo = Node('Silo', (14, 0, -8))
    silo.cyl((0, 4.5, 0), 2.0, 9.0, m['tin'], axis='y', seg=20)
    silo.sphere((0, 9.0, 0), 2.05, m['steel'], seg=20, rings=8, scale=(1, 0.7, 1))
    for y in (2, 4, 6, 8):
        silo.cyl((0, y, 0), 2.04, 0.08, m['steel'], axis='y', seg=20)
    silo.box((2.0, 4.8, 0), (0.1, 9.6, 0.5), m['steel'])
    bales = Node('HayBales', (0, 0, 9))
    for i, (x, z, lvl) in enumerate([(-2, 0, 0), (0, 0, 0), (2, 0, 0), (-1, 0, 1), (1, 0, 1), (4.5, 1.5, 0)]):
        bales.cyl((x, 0.7 + lvl * 1.35, z), 0.7, 1.2, m['straw'], axis='z' if i < 5 else 'y', seg=16)
    fences = Node('Fences', (0, 0, 0))
    for i in range(7):
        x = -13.5 + 3 * i
        fences.box((x, 0.6, 13), (0.12, 1.2, 0.12), m['timber'])
        for y in (0.45, 0.95):
            fences.box((x + 1.5, y, 13.07), (3.1, 0.12, 0.04), m['timber'])
    return [fh, barn, silo, bales, fences]


def heap(n, at, r, h, m, seed):
    n.cyl((at[0], at[1] + h / 2, at[2]), r, h, m, axis='y', seg=18, radius2=r * 0.12)
    n.ico((at[0] + r * 0.3, at[1] + h * 0.2, at[2] - r * 0.2), r * 0.45, m, subdiv=1, jitter=0.2, seed=seed,
          scale=(1, 0.5, 1))


def quarry():
    reset()
    m = M()
    cr = Node('Crusher', (-3, 0, 0))
    for x in (-2.5, 2.5):
        for z in (-2, 2):
            cr.box((x, 3.0, z), (0.3, 6.0, 0.3), m['steel'])
    cr.box((0, 6.2, 0), (6, 0.4, 5), m['yellow'])
    cr.box((0, 4.2, 0), (3.5, 2.6, 3.0), m['yellow'], bevel=0.05)
    cr.cyl((0, 7.6, 0), 2.4, 2.4, m['steel'], axis='y', seg=4, radius2=1.0, rot=(0, 45, 0))
    cr.box((0, 2.4, 1.8), (2.0, 1.2, 0.5), m['rust'])
    cr.box((2.6, 7.2, 2.2), (0.8, 2.0, 0.8), m['tin'])
    for k in range(3):
        cr.box((-2.55, 1.0 + 2 * k, 0), (0.1, 0.1, 4.0), m['steel'], rot=(30, 0, 0))
    conv = Node('Conveyor', (4.5, 0, 0))
    ang = 22
    ln = 10
    conv.box((ln / 2 * math.cos(math.radians(ang)), 1.2 + ln / 2 * math.sin(math.radians(ang)), 0),
             (ln, 0.25, 1.0), m['black'], rot=(0, 0, ang))
    conv.box((ln / 2 * math.cos(math.radians(ang)), 1.0 + ln / 2 * math.sin(math.radians(ang)), 0),
             (ln, 0.3, 1.2), m['yellow'], rot=(0, 0, ang))
    for k in range(4):
        x = 1 + k * 2.2
        hgt = 1.0 + x * math.tan(math.radians(ang))
        conv.box((x, hgt / 2, 0), (0.2, hgt, 0.9), m['steel'])
    heaps = []
    for i, (x, z, r, h) in enumerate([(15, 0, 4.0, 4.2), (8, -9, 3.2, 3.0), (-6, -9, 2.6, 2.4)]):
        g = Node('GravelHeap%d' % (i + 1), (x, 0, z))
        heap(g, (0, 0, 0), r, h, m['gravel'] if i != 2 else m['sand'], i + 2)
        heaps.append(g)
    office = Node('QuarryOffice', (-10, 0, 7), rot=(0, 20, 0))
    office.box((0, 1.4, 0), (4, 2.8, 3), m['tin'])
    office.box((0, 2.9, 0), (4.3, 0.15, 3.3), m['steel'])
    office.box((0.8, 1.0, 1.53), (0.9, 2.0, 0.06), m['door'])
    window(office, (-0.9, 1.6, 1.5), 1.2, 0.8, 'z', m)
    return [cr, conv] + heaps + [office]


def log_pile(n, w, rows, r, m):
    k = 0
    for row in range(rows):
        count = rows - row + 2
        for i in range(count):
            x = (i - (count - 1) / 2) * 2 * r
            n.cyl((x, r + row * r * 1.72, 0), r * (0.9 + 0.1 * ((k * 7) % 3) / 2), w, m['bark'], axis='z', seg=10)
            for z in (-w / 2, w / 2):
                n.cyl((x, r + row * r * 1.72, z), r * 0.82, 0.02, m['logend'], axis='z', seg=10)
            k += 1


def sawmill():
    reset()
    m = M()
    mill = Node('Mill', (0, 0, 0))
    # An open-sided timber shed on posts with a tin roof, the saw bench inside.
    for x in (-4, 4):
        for z in (-8, -4, 0, 4, 8):
            mill.box((x, 2.5, z), (0.3, 5.0, 0.3), m['timber'])
    mill.box((0, 5.0, 0), (8.3, 0.3, 16.3), m['darkwood'])
    gable_roof(mill, 8, 16, 5.1, 1.4, m['tin'], over=0.5)
    mill.box((-3.9, 2.5, 0), (0.1, 5.0, 16), m['timber'])
    mill.box((0, 0.5, 0), (1.4, 1.0, 10), m['steel'])
    mill.cyl((0, 1.3, 1.0), 0.9, 0.05, m['steel'], axis='x', seg=24)
    mill.box((0, 1.15, -2.5), (0.7, 0.3, 4.0), m['logend'])
    mill.box((-2.5, 1.0, 5), (1.5, 2.0, 1.5), m['green'])
    piles = []
    for i, (x, z) in enumerate([(10, -3), (10, 5)]):
        p = Node('LogPile%d' % (i + 1), (x, 0, z), rot=(0, 90, 0))
        log_pile(p, 6, 3, 0.35, m)
        p.box((0, 0.2, -3.2), (3.5, 0.4, 0.2), m['darkwood'])
        piles.append(p)
    planks = Node('PlankStacks', (-9, 0, 3))
    for j, z in enumerate((-3, 0, 3)):
        for lvl in range(4 - j % 2):
            planks.box((0, 0.2 + lvl * 0.36, z), (1.3, 0.3, 2.5), m['timber'] if lvl % 2 == 0 else m['logend'])
            planks.box((0, 0.05 + lvl * 0.36, z), (1.4, 0.06, 0.1), m['darkwood'])
    chim = Node('MillChimney', (-5.5, 0, -7))
    chim.cyl((0, 4.5, 0), 0.35, 9, m['steel'], axis='y', seg=12)
    chim.cyl((0, 9.1, 0), 0.5, 0.4, m['black'], axis='y', seg=12)
    return [mill] + piles + [planks, chim]


def shed(n, w, d, h, m, col):
    n.box((0, h / 2, 0), (w, h, d), col)
    # Ribs of the corrugated walls.
    for k in range(int(d) + 1):
        z = -d / 2 + k * d / int(d)
        for s in (-1, 1):
            n.box((s * (w / 2 + 0.02), h / 2, z), (0.04, h, 0.08), m['steel'])
    gable_roof(n, w, d, h, 1.5, m['tin'], over=0.3)
    for s in (-1, 1):
        n.prism([(-w / 2, h), (w / 2, h), (0, h + 1.4)], 0.02, col, at=(0, 0, s * d / 2))
    n.box((0, 2.2, d / 2 + 0.04), (w * 0.5, 4.4, 0.08), m['steel'])
    for x in range(3):
        n.box((-w * 0.25 + w * 0.25 * x, 2.2, d / 2 + 0.09), (0.06, 4.4, 0.03), m['black'])
    window(n, (-w / 2 + 1.2, 3.0, d / 2), 1.2, 0.9, 'z', m)


def harbour():
    reset()
    m = M()
    s1 = Node('Shed1', (-8, 0, -4))
    shed(s1, 12, 8, 5.0, m, m['blue'])
    s2 = Node('Shed2', (6, 0, -6), rot=(0, 90, 0))
    shed(s2, 9, 7, 4.2, m, m['red'])
    crane = Node('Crane', (2, 0, 8))
    for x in (-1.5, 1.5):
        for z in (-1.5, 1.5):
            crane.box((x, 5, z), (0.3, 10, 0.3), m['yellow'])
    for y in (3, 6, 9):
        crane.box((0, y, -1.5), (3.2, 0.2, 0.2), m['yellow'])
        crane.box((0, y, 1.5), (3.2, 0.2, 0.2), m['yellow'])
        crane.box((-1.5, y, 0), (0.2, 0.2, 3.2), m['yellow'])
        crane.box((1.5, y, 0), (0.2, 0.2, 3.2), m['yellow'])
    crane.box((0, 10.4, 0), (3.6, 0.8, 3.6), m['yellow'])
    crane.box((0, 11.6, 1.0), (2.4, 1.6, 2.4), m['steel'], bevel=0.05)
    window(crane, (0, 11.8, 2.2), 1.6, 0.8, 'z', m)
    crane.box((0, 12.2, 7.0), (0.8, 0.8, 14), m['yellow'], rot=(-8, 0, 0))
    crane.box((0, 11.2, -2.3), (1.6, 1.2, 2.0), m['stone'])
    crane.cyl((0, 8.5, 13.5), 0.03, 7, m['black'], axis='y', seg=6)
    crane.box((0, 4.9, 13.5), (0.5, 0.4, 0.3), m['rust'])
    pier = Node('Pier', (0, 0, 20))
    pier.box((0, 0.8, 0), (8, 0.3, 20), m['timber'])
    for k in range(12):
        pier.box((-3.8 + 7.6 * (k % 2), 0.8, -9.5 + 1.8 * k), (0.25, 0.32, 0.25), m['darkwood'])
    for z in range(-9, 11, 3):
        for x in (-3.7, 3.7):
            pier.cyl((x, -0.5, z), 0.18, 2.6, m['darkwood'], axis='y', seg=8)
    bol = Node('Bollards', (0, 0, 20))
    for z in (-6, 0, 6):
        for x in (-3.5, 3.5):
            bol.cyl((x, 1.2, z), 0.15, 0.5, m['black'], axis='y', seg=10)
            bol.cyl((x, 1.45, z), 0.22, 0.08, m['black'], axis='y', seg=10)
    boat = Node('Boat', (7, 0, 22))
    boat.prism([(-1.3, 0.0), (1.3, 0.0), (1.6, 1.2), (-1.6, 1.2)], 7.0, m['white'])
    boat.prism([(-1.35, 0.9), (1.35, 0.9), (1.65, 1.25), (-1.65, 1.25)], 7.05, m['blue'])
    boat.box((0, 2.0, -1.0), (2.0, 1.6, 2.5), m['white'])
    window(boat, (0, 2.2, 0.25), 1.4, 0.6, 'z', m)
    return [s1, s2, crane, pier, bol, boat]


def village():
    reset()
    m = M()
    pieces = []
    for i, (x, z, yaw, wall, roof) in enumerate([(-12, -4, 90, m['plaster'], m['roof']), (-11, 8, 90, m['white'], m['slate']),
                                                  (11, 6, -90, m['brick'], m['roof'])]):
        hs = Node('House%d' % (i + 1), (x, 0, z), rot=(0, yaw, 0))
        house(hs, 6, 5, 4.6, 1.9, wall, roof, m, floors=2 if i != 1 else 1)
        pieces.append(hs)
    ch = Node('Church', (2, 0, -6))
    ch.box((0, 4, 0), (7, 8, 14), m['stone'])
    gable_roof(ch, 7, 14, 8, 3.2, m['slate'])
    for s in (-1, 1):
        ch.prism([(-3.5, 8), (3.5, 8), (0, 11.1)], 0.02, m['stone'], at=(0, 0, s * 7))
    for z in (-4, 0, 4):
        for s in (-1, 1):
            ch.box((s * 3.52, 4.5, z), (0.06, 3.0, 1.2), m['glass'])
            ch.cyl((s * 3.52, 6.0, z), 0.6, 0.06, m['glass'], axis='x', seg=12)
    ch.box((0, 9, 8.5), (4, 18, 4), m['stone'])
    ch.cyl((0, 21, 8.5), 2.9, 6, m['slate'], axis='y', seg=4, radius2=0.05, rot=(0, 45, 0))
    ch.box((0, 1.6, 10.53), (1.6, 3.2, 0.08), m['door'])
    ch.cyl((0, 14, 10.55), 0.8, 0.1, m['white'], axis='z', seg=16)
    ch.box((0, 14.2, 10.62), (0.06, 0.55, 0.04), m['black'])
    ch.box((0.2, 14, 10.62), (0.45, 0.06, 0.04), m['black'])
    ch.box((0, 25.1, 8.5), (0.1, 1.4, 0.1), m['yellow'])
    ch.box((0, 25.3, 8.5), (0.7, 0.1, 0.1), m['yellow'])
    pieces.append(ch)
    well = Node('Well', (-2, 0, 10))
    well.cyl((0, 0.45, 0), 0.9, 0.9, m['stone'], axis='y', seg=14)
    well.cyl((0, 0.88, 0), 0.75, 0.05, m['glass'], axis='y', seg=14)
    for x in (-0.8, 0.8):
        well.box((x, 1.4, 0), (0.12, 2.0, 0.12), m['timber'])
    well.prism([(-1.2, 2.2), (1.2, 2.2), (0, 2.9)], 1.6, m['roof'])
    well.cyl((0, 1.9, 0), 0.08, 1.6, m['darkwood'], axis='x', seg=8)
    pieces.append(well)
    return pieces


def mine():
    reset()
    m = M()
    head = Node('MineHead', (0, 0, 0))
    # A steel headframe over the shaft, legs leaning in, the winding wheel on top.
    for x in (-2.5, 2.5):
        for z in (-2.5, 2.5):
            head.box((x * 0.8, 6, z * 0.8), (0.3, 12.2, 0.3), m['rust'], rot=(-z * 2.4, 0, x * 2.4))
    for y in (3, 6, 9):
        k = 1 - y / 40
        for s in (-1, 1):
            head.box((0, y, s * 2.0 * k), (4.2 * k, 0.2, 0.2), m['rust'])
            head.box((s * 2.0 * k, y, 0), (0.2, 0.2, 4.2 * k), m['rust'])
    head.box((0, 12, 0), (3.6, 0.4, 3.6), m['rust'])
    head.cyl((0, 13.3, 0), 1.4, 0.2, m['black'], axis='x', seg=24)
    head.cyl((0, 13.3, 0), 0.2, 0.6, m['steel'], axis='x', seg=10)
    for k in range(6):
        head.box((0, 13.3, 0), (0.08, 2.6, 0.1), m['black'], rot=(k * 30, 0, 0))
    head.box((0, 0.2, 0), (3.0, 0.4, 3.0), m['stone'])
    head.box((0, 0.45, 0), (1.8, 0.1, 1.8), m['black'])
    eng = Node('EngineHouse', (-10, 0, 2))
    house(eng, 8, 6, 4.5, 1.6, m['brick'], m['slate'], m, floors=1, chimney=False)
    eng.cyl((3, 7, -2), 0.6, 8, m['brick'], axis='y', seg=12)
    rails = Node('Rails', (0, 0, 10))
    for x in (-0.5, 0.5):
        rails.box((x, 0.1, 0), (0.08, 0.12, 18), m['steel'])
    for k in range(19):
        rails.box((0, 0.04, -9 + k), (1.6, 0.08, 0.25), m['darkwood'])
    carts = []
    for i, z in enumerate((4, 7, 14)):
        c = Node('RailCart%d' % (i + 1), (0, 0, 10 + z - 9))
        c.prism([(-0.6, 0.35), (0.6, 0.35), (0.75, 1.3), (-0.75, 1.3)], 2.0, m['rust'])
        c.box((0, 1.15, 0), (1.3, 0.1, 1.8), m['coal'] if i < 2 else m['rust'])
        for x in (-0.5, 0.5):
            for zz in (-0.6, 0.6):
                c.cyl((x, 0.28, zz), 0.22, 0.1, m['black'], axis='x', seg=12)
        carts.append(c)
    spoil = Node('SpoilHeap', (12, 0, -6))
    heap(spoil, (0, 0, 0), 6, 4.5, m['coal'], 21)
    return [head, eng, rails] + carts + [spoil]


def fuel_station():
    reset()
    m = M()
    canopy = Node('Canopy', (0, 0, 0))
    for x in (-4, 4):
        for z in (-2.5, 2.5):
            canopy.box((x, 2.3, z), (0.35, 4.6, 0.35), m['white'])
    canopy.box((0, 4.7, 0), (10, 0.5, 7), m['white'])
    canopy.box((0, 4.7, 3.52), (10, 0.45, 0.06), m['red'])
    canopy.box((0, 4.7, -3.52), (10, 0.45, 0.06), m['red'])
    canopy.box((0, 4.43, 0), (8, 0.05, 5), m['signlight'])
    canopy.box((0, 0.1, 0), (2.0, 0.2, 6.0), m['stone'])
    pumps = []
    for i, z in enumerate((-1.5, 1.5)):
        p = Node('Pump%d' % (i + 1), (0, 0.2, z))
        p.box((0, 0.8, 0), (0.8, 1.6, 0.5), m['red'], bevel=0.05)
        p.box((0, 1.2, 0.26), (0.6, 0.4, 0.02), m['signlight'])
        p.box((0, 1.7, 0), (0.7, 0.2, 0.45), m['white'])
        p.box((0.45, 0.9, 0), (0.1, 0.5, 0.1), m['black'])
        p.cyl((0.5, 0.5, 0.1), 0.025, 0.8, m['black'], axis='y', seg=6)
        pumps.append(p)
    shop = Node('Shop', (0, 0, -10))
    shop.box((0, 1.8, 0), (8, 3.6, 6), m['white'])
    shop.box((0, 3.75, 0), (8.4, 0.3, 6.4), m['red'])
    shop.box((0, 1.3, 3.01), (5.5, 2.0, 0.05), m['glass'])
    shop.box((0, 1.1, 3.05), (1.2, 2.2, 0.05), m['frame'])
    shop.box((0, 3.2, 3.1), (4, 0.5, 0.1), m['signlight'])
    sign = Node('PriceSign', (6, 0, 4))
    sign.box((0, 2.5, 0), (0.25, 5, 0.25), m['steel'])
    sign.box((0, 5.2, 0), (1.8, 1.8, 0.3), m['red'], bevel=0.05)
    sign.box((0, 5.2, 0.16), (1.4, 1.3, 0.02), m['signlight'])
    return [canopy] + pumps + [shop, sign]


if __name__ == '__main__':
    out = out_dir()
    for name, make in (('farm', farm), ('quarry', quarry), ('sawmill', sawmill), ('harbour', harbour),
                       ('village', village), ('mine', mine), ('fuel_station', fuel_station)):
        export(make(), os.path.join(out, name + '.glb'))
