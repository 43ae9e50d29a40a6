# The three trailers:
#   blender -b --factory-startup --python tools/models/trailers.py -- content/models
# trailer_tandem (Trailer1, a tandem-axle flatbed with sides), trailer_small (Trailer2, a small
# single-axle flatbed), trailer_lowloader (Trailer3, a long low-loader with ramps).
# Origin at ground level under the bed, +z towards the coupler. Node names:
#   Model/Body                         bed, chassis, drawbar, mudguards, lamps
#   Wheels/Wheel<S>                    axle mounts (empty); S = FL, FR, RL, RR (the small one: L, R)
#   WheelModels/Wheel<S>Model          the wheels
#   COM                                centre-of-mass marker
#   HitchVolume                        the coupler's catch zone (a see-through box 0.7 m a side)
#   PointerArrowAndLines/Arrow         the guide arrow over the trailer (and its line to the hitch)
#   CargoItems                         where loads sit (the bed's surface)
#   CargoSlots/Slot<n>                 places on the bed for single pieces
import json
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Node, export, mat, out_dir, reset, wheel  # noqa: E402

SPEC = json.load(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'vehicles.json')))


def materials(paint):
    return dict(
        paint=mat('Paint', paint, rough=0.45),
        steel=mat('Steel', (0.3, 0.32, 0.34), rough=0.5, metal=0.6),
        dark=mat('Trim', (0.06, 0.06, 0.06), rough=0.8),
        wood=mat('Planks', (0.55, 0.4, 0.24), rough=0.9),
        tyre=mat('Tyre', (0.035, 0.035, 0.035), rough=0.9),
        rim=mat('Rim', (0.6, 0.6, 0.6), rough=0.4, metal=0.6),
        red=mat('TailLamp', (0.7, 0.05, 0.04), emission=(0.35, 0.02, 0.01), rough=0.2),
        amber=mat('SideMarker', (0.9, 0.5, 0.05), rough=0.2),
        hitch=mat('HitchZone', (1.0, 0.85, 0.1), emission=(0.5, 0.42, 0.05), alpha=0.4, double=True),
        arrow=mat('Arrow', (1.0, 0.8, 0.1), emission=(0.9, 0.7, 0.08), rough=0.5),
    )


def common_nodes(root, M, coupler, bed_top, slots):
    """COM, hitch zone, guide arrow, cargo nodes; the drawbar and coupler."""
    root.child('COM', (0, 0.7, 0))
    hv = root.child('HitchVolume', (0, 0.65, coupler + 0.05))
    hv.box((0, 0, 0), (0.7, 0.7, 0.7), M['hitch'])
    arrow = root.child('PointerArrowAndLines', (0, bed_top + 3.2, 0)).child('Arrow')
    arrow.cyl((0, 0.75, 0), 0.12, 1.1, M['arrow'], axis='y', seg=12)
    arrow.cyl((0, 0.0, 0), 0.4, 0.55, M['arrow'], axis='y', seg=16, radius2=0.0, rot=(180, 0, 0))
    # The guide line runs along the ground from the coupler towards the jeep.
    arrow.box((0, -bed_top - 3.2 + 0.03, coupler + 1.8), (0.08, 0.02, 3.0), M['arrow'])
    root.child('CargoItems', (0, bed_top, 0))
    cs = root.child('CargoSlots')
    for i, (x, z) in enumerate(slots):
        cs.child('Slot%d' % (i + 1), (x, bed_top, z))


def axle_wheels(root, M, axles, track, radius, width, wy, names):
    wheels = root.child('Wheels')
    models = root.child('WheelModels')
    k = 0
    for z in axles:
        for x in (-track / 2, track / 2):
            n = names[k]
            k += 1
            wheels.child('Wheel' + n, (x, wy + 0.18, z))
            wheel(models.child('Wheel' + n + 'Model', (x, wy, z)), radius, width, M['tyre'], M['rim'],
                  side=-1 if x < 0 else 1, spokes=4)


def drawbar(body, M, front, coupler, y, a_frame=False):
    if a_frame:
        for s in (-1, 1):
            dx = 0.45
            ln = math.hypot(dx, coupler - front)
            ang = math.degrees(math.atan2(dx, coupler - front))
            body.box((s * dx / 2, y, (front + coupler) / 2 - 0.05), (0.09, 0.1, ln), M['steel'], rot=(0, -s * ang, 0))
    else:
        body.box((0, y, (front + coupler) / 2 - 0.1), (0.16, 0.16, coupler - front - 0.1), M['steel'])
    body.box((0, y + 0.02, coupler - 0.12), (0.2, 0.14, 0.26), M['dark'], bevel=0.03)
    body.sphere((0, y - 0.03, coupler), 0.09, M['dark'], seg=12, rings=8)
    # Jockey wheel.
    body.cyl((0.14, y - 0.15, coupler - 0.45), 0.04, 0.5, M['steel'], axis='y', seg=8)
    body.cyl((0.14, 0.1, coupler - 0.45), 0.1, 0.06, M['tyre'], axis='x', seg=12)


def mudguard(body, M, x, z0, z1, y, w):
    body.box((x, y, (z0 + z1) / 2), (w, 0.04, z1 - z0), M['dark'], bevel=0.015)
    body.box((x, y - 0.12, z0), (w, 0.24, 0.04), M['dark'])
    body.box((x, y - 0.12, z1), (w, 0.24, 0.04), M['dark'])


def tandem():
    reset()
    M = materials((0.85, 0.6, 0.12))
    root = Node('trailer_tandem')
    body = root.child('Model').child('Body')
    coupler = SPEC['couplers']['Trailer1']
    # Bed of planks on a painted frame, sides, headboard and tailgate.
    body.box((0, 0.85, 0), (1.9, 0.26, 4.0), M['paint'], bevel=0.03)
    for k in range(8):
        body.box((-0.84 + 0.24 * k, 0.985, 0), (0.22, 0.02, 3.9), M['wood'])
    body.box((0, 0.62, 0), (0.9, 0.18, 4.2), M['steel'])
    for s in (-1, 1):
        body.box((s * 0.91, 1.22, 0), (0.08, 0.45, 4.0), M['paint'], bevel=0.02)
        for z in (-1.3, 0, 1.3):
            body.box((s * 0.955, 1.22, z), (0.03, 0.47, 0.07), M['steel'])
        body.box((s * 0.99, 0.8, 1.9), (0.04, 0.08, 0.08), M['amber'])
        body.box((s * 0.8, 0.8, -2.01), (0.2, 0.12, 0.03), M['red'])
        mudguard(body, M, s * 1.0, -2.0, 0.2, 0.92, 0.3)
    body.box((0, 1.35, 1.96), (1.9, 0.7, 0.08), M['paint'], bevel=0.02)
    for x in (-0.6, -0.2, 0.2, 0.6):
        body.box((x, 1.35, 2.01), (0.05, 0.7, 0.03), M['steel'])
    body.box((0, 1.17, -1.96), (1.9, 0.35, 0.08), M['paint'], bevel=0.02)
    body.box((0, 0.74, -2.02), (0.5, 0.12, 0.01), mat('Plate', (0.9, 0.85, 0.3), rough=0.5))
    drawbar(body, M, 1.9, coupler, 0.65)
    axle_wheels(root, M, (-0.3, -1.5), 1.7, 0.4, 0.28, 0.42, ['FL', 'FR', 'RL', 'RR'])
    for z in (-0.3, -1.5):
        body.cyl((0, 0.42, z), 0.05, 1.5, M['steel'], axis='x', seg=10)
    common_nodes(root, M, coupler, 1.0, [(-0.45, 1.0), (0.45, 1.0), (-0.45, -1.0), (0.45, -1.0)])
    return root


def small():
    reset()
    M = materials((0.2, 0.45, 0.25))
    root = Node('trailer_small')
    body = root.child('Model').child('Body')
    coupler = SPEC['couplers']['Trailer2']
    body.box((0, 0.72, -0.1), (1.6, 0.16, 2.6), M['paint'], bevel=0.03)
    for k in range(7):
        body.box((-0.69 + 0.23 * k, 0.805, -0.1), (0.21, 0.02, 2.5), M['wood'])
    for s in (-1, 1):
        body.box((s * 0.79, 0.9, -0.1), (0.04, 0.2, 2.6), M['paint'])
        for z in (-1.3, -0.1, 1.1):
            body.box((s * 0.79, 1.0, z), (0.06, 0.4, 0.06), M['steel'])
        body.box((s * 0.62, 0.7, -1.42), (0.2, 0.1, 0.03), M['red'])
        mudguard(body, M, s * 0.86, -0.65, 0.25, 0.8, 0.22)
    body.box((0, 0.9, 1.2), (1.6, 0.2, 0.04), M['paint'])
    body.box((0, 0.9, -1.4), (1.6, 0.2, 0.04), M['paint'])
    drawbar(body, M, 1.1, coupler, 0.58, a_frame=True)
    axle_wheels(root, M, (-0.2,), 1.6, 0.34, 0.22, 0.36, ['L', 'R'])
    body.cyl((0, 0.36, -0.2), 0.045, 1.45, M['steel'], axis='x', seg=10)
    common_nodes(root, M, coupler, 0.82, [(0, 0.6), (0, -0.8)])
    return root


def lowloader():
    reset()
    M = materials((0.75, 0.14, 0.1))
    root = Node('trailer_lowloader')
    body = root.child('Model').child('Body')
    coupler = SPEC['couplers']['Trailer3']
    # Low deck, raised gooseneck at the front, folding ramps at the back.
    body.box((0, 0.55, -0.6), (2.2, 0.18, 5.4), M['paint'], bevel=0.03)
    for k in range(9):
        body.box((-0.96 + 0.24 * k, 0.65, -0.6), (0.22, 0.02, 5.3), M['wood'])
    body.box((0, 0.95, 2.55), (2.0, 0.2, 1.1), M['paint'], bevel=0.03)
    body.box((0, 0.78, 2.0), (2.0, 0.35, 0.2), M['paint'], rot=(-35, 0, 0))
    for s in (-1, 1):
        body.box((s * 1.12, 0.55, -0.6), (0.06, 0.22, 5.4), M['steel'])
        body.box((s * 0.7, 0.75, -3.95), (0.55, 0.05, 1.3), M['steel'], rot=(-28, 0, 0))
        body.box((s * 1.0, 0.6, -3.32), (0.22, 0.12, 0.03), M['red'])
        for z in (-2.6, -1.0, 0.6, 1.8):
            body.box((s * 1.14, 0.5, z), (0.03, 0.06, 0.06), M['amber'])
        mudguard(body, M, s * 1.0, -3.3, -1.6, 0.78, 0.34)
    body.box((0, 0.42, -0.6), (0.6, 0.2, 5.6), M['steel'])
    drawbar(body, M, 3.0, coupler, 0.9)
    axle_wheels(root, M, (-2.0, -2.9), 1.9, 0.33, 0.26, 0.34, ['FL', 'FR', 'RL', 'RR'])
    for z in (-2.0, -2.9):
        body.cyl((0, 0.34, z), 0.05, 1.7, M['steel'], axis='x', seg=10)
    common_nodes(root, M, coupler, 0.66, [(0, 1.2), (0, -0.6), (0, -2.4)])
    return root


if __name__ == '__main__':
    out = out_dir()
    for make in (tandem, small, lowloader):
        root = make()
        export(root.children, os.path.join(out, root.name + '.glb'))
