# The six jeeps, from the measures in vehicles.json:
#   blender -b --factory-startup --python tools/models/jeeps.py -- content/models
# Node names (the templates add physics, lights and cameras to them):
#   Model/Body                          the body, cabin, glass, lamps (off), bumpers, mirrors
#   Wheels/{FrontLeft,FrontRight,RearLeft,RearRight}Wheel            suspension mounts (empty)
#   WheelModels/{FrontLeft,FrontRight,RearLeft,RearRight}WheelModel  the wheels
#   Lights/{LowHeadLightHodler, HighHeadLightHodler, BrakeLightHolder, ReverseLightHolder,
#           LeftIndicatorHolder, RightIndicatorHolder}: glowing lenses, and an empty
#           LowBeamLight, HighBeamLight, BrakeGlow, ReverseLight, IndicatorGlowLeft/Right for the light
#   CameraPoses/{FirstPersonCamera, WheelCameraAnchor, OldWheelcamPos, FrontCameraPosition,
#                RightSideCameraPoition, LeftSideCameraPosition, TopCameraPosition}
#   SideMirrorLeft, SideMirrorRight     mirror views (facing back)
#   Anchor                              the hitch ball
#   TrailersPos/{Trailer1,Trailer2,Trailer3}  where each trailer's origin sits when hitched
#   EaglePerch                          where the eagle lands
import json
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Node, export, mat, out_dir, reset, wheel  # noqa: E402

SPEC = json.load(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'vehicles.json')))


def area(pts):
    return sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1] for i in range(len(pts))) / 2


def side_prism(node, profile, width, m, x=0.0):
    """A side profile given as (z, y) points, pushed out across x by width (centred on x)."""
    pts = [(-z, y) for z, y in profile]
    if area(pts) < 0:
        pts.reverse()
    node.prism(pts, width, m, at=(x, 0, 0), rot=(0, 90, 0))


def arc(zc, yc, r, a0, a1, n):
    return [(zc + r * math.cos(a0 + (a1 - a0) * k / n), yc + r * math.sin(a0 + (a1 - a0) * k / n)) for k in range(n + 1)]


def jeep(name, p, style):
    reset()
    M = dict(
        paint=mat('Paint', p['color'], rough=0.4),
        dark=mat('Trim', (0.05, 0.05, 0.055), rough=0.8),
        steel=mat('Steel', (0.55, 0.56, 0.58), rough=0.35, metal=0.7),
        chrome=mat('Chrome', (0.8, 0.8, 0.82), rough=0.2, metal=0.9),
        glass=mat('Glass', (0.08, 0.12, 0.16), rough=0.05),
        tyre=mat('Tyre', (0.035, 0.035, 0.035), rough=0.9),
        rim=mat('Rim', (0.62, 0.63, 0.64) if style != 'military' else (0.22, 0.25, 0.16), rough=0.4, metal=0.6),
        lens=mat('LensOff', (0.75, 0.75, 0.68), rough=0.1),
        red=mat('TailOff', (0.4, 0.03, 0.03), rough=0.2),
        amber=mat('AmberOff', (0.55, 0.3, 0.02), rough=0.2),
        canvas=mat('Canvas', (0.42, 0.4, 0.28) if style == 'military' else (0.35, 0.3, 0.22), rough=0.95),
        seat=mat('Seat', (0.16, 0.12, 0.09), rough=0.9),
        plate=mat('Plate', (0.9, 0.85, 0.3), rough=0.5),
    )
    beam = mat('BeamOn', (1, 1, 0.9), emission=(1.0, 0.95, 0.8), strength=1.5)
    highm = mat('HighOn', (1, 1, 1), emission=(0.9, 0.95, 1.0), strength=1.8)
    brake = mat('BrakeOn', (1, 0.1, 0.05), emission=(1.0, 0.06, 0.03), strength=1.6)
    tail = mat('TailOn', (0.8, 0.06, 0.04), emission=(1.0, 0.05, 0.03), strength=0.7)
    reverse = mat('ReverseOn', (1, 1, 1), emission=(1, 1, 1), strength=1.2)
    blink = mat('IndicatorOn', (1, 0.6, 0.1), emission=(1.0, 0.55, 0.05), strength=1.6)

    W, L = p['track'] / 2, p['wheelbase'] / 2
    r, tw, wy = p['radius'], p['tyreW'], p['wheelY']
    bw, bh, bl, by = p['bodyW'], p['bodyH'], p['bodyLen'], p['bodyY']
    hl = bl / 2
    yt = by + bh / 2          # belt line
    yb = wy - 0.04            # sill
    cw, ch, cl, cz = p['cab']
    cf, cr = cz + cl / 2, cz - cl / 2  # cab front and rear

    root = Node(name)
    model = root.child('Model')
    body = model.child('Body')

    # Lower body: side profile with wheel arches.
    ra = r + 0.07
    prof = [(-hl, yb + 0.08), (-hl, yt - 0.04), (-hl + 0.04, yt)]
    if style == 'military':
        prof += [(hl - 0.5, yt), (hl - 0.05, yt - 0.12), (hl, yt - 0.2), (hl, yb + 0.2)]
    else:
        prof += [(cf, yt), (hl - 0.08, yt - 0.06), (hl, yt - 0.14), (hl, yb + 0.12)]
    bottom = [(hl - 0.12, yb)]
    for zc in (L, -L):
        bottom += [(zc + ra, yb)] + arc(zc, wy, ra, 0.0, math.pi, 12) + [(zc - ra, yb)]
    bottom += [(-hl + 0.1, yb)]
    side_prism(body, prof + bottom, bw, M['paint'])
    # Fender flares over the arches and sill steps.
    for zc in (L, -L):
        flare = arc(zc, wy, ra + 0.09, -0.25, math.pi + 0.25, 12) + arc(zc, wy, ra - 0.005, math.pi + 0.25, -0.25, 12)
        side_prism(body, flare, bw + 0.14, M['dark'])
    body.box((-bw / 2 - 0.05, yb + 0.04, 0), (0.12, 0.06, 2 * L - 2 * ra - 0.1), M['dark'], bevel=0.02)
    body.box((bw / 2 + 0.05, yb + 0.04, 0), (0.12, 0.06, 2 * L - 2 * ra - 0.1), M['dark'], bevel=0.02)
    # Door seams and handles.
    doors = {'short': [(cf - 0.05, cr + 0.25)], 'pickup': [(cf - 0.05, cr + 0.05)],
             'wagon': [(cf - 0.05, cz + 0.1), (cz + 0.05, cr + 0.7)], 'safari': [(cf - 0.05, cz), (cz - 0.05, cr + 0.5)],
             'military': [], 'heavy': [(cf - 0.05, cz + 0.5), (cz + 0.45, cz - 0.6), (cz - 0.65, cr + 0.3)]}[style]
    for s in (-1, 1):
        for f, b in doors:
            for z in (f, b):
                body.box((s * (bw / 2 + 0.004), (yb + 0.3 + yt) / 2, z), (0.012, yt - yb - 0.35, 0.015), M['dark'])
            body.box((s * (bw / 2 + 0.015), yt - 0.15, b + 0.18), (0.03, 0.04, 0.16), M['chrome'], bevel=0.01)
    # Bonnet bulge and grille.
    body.box((0, yt + 0.02, (cf + hl) / 2 - 0.05), (bw - 0.35, 0.05, hl - cf - 0.25), M['paint'], bevel=0.02)
    gw, gh = bw - 0.62, yt - yb - 0.45
    body.box((0, yb + 0.25 + gh / 2, hl + 0.01), (gw, gh, 0.03), M['dark'])
    slots = 7 if style in ('short', 'military') else 5
    for k in range(slots):
        x = -gw / 2 + gw * (k + 0.5) / slots
        body.box((x, yb + 0.25 + gh / 2, hl + 0.025), (gw / slots * 0.45, gh * 0.86, 0.02),
                 M['paint'] if style in ('short', 'military') else M['chrome'])
    # Bumpers, tow bar, number plates.
    bump = M['steel'] if style == 'wagon' else M['dark']
    body.box((0, yb + 0.1, hl + 0.12), (bw + 0.08, 0.2, 0.2), bump, bevel=0.04)
    body.box((0, yb + 0.1, -hl - 0.1), (bw + 0.04, 0.2, 0.18), bump, bevel=0.04)
    body.box((0, yb + 0.1, hl + 0.225), (0.5, 0.12, 0.012), M['plate'])
    body.box((0, yb + 0.32, -hl - 0.008), (0.5, 0.12, 0.012), M['plate'])
    hz = p['hitch'][2]
    body.box((0, p['hitch'][1] - 0.1, (hz - hl) / 2), (0.1, 0.1, abs(hz + hl) + 0.1), M['dark'])
    body.box((0, p['hitch'][1] - 0.07, hz), (0.14, 0.04, 0.14), M['steel'])
    # Lamps as they look when off: head lamps (round on the short and military jeeps), tail lamps.
    lx = bw / 2 - 0.3
    ly = by + 0.15
    for s in (-1, 1):
        if style in ('short', 'military'):
            body.cyl((s * lx, ly, hl + 0.02), 0.12, 0.05, M['chrome'], axis='z', seg=20)
            body.cyl((s * lx, ly, hl + 0.04), 0.1, 0.03, M['lens'], axis='z', seg=20)
        else:
            body.box((s * lx, ly, hl + 0.02), (0.3, 0.16, 0.04), M['chrome'], bevel=0.01)
            body.box((s * lx, ly, hl + 0.035), (0.26, 0.13, 0.02), M['lens'])
        body.box((s * (bw / 2 - 0.06), ly, hl + 0.03), (0.09, 0.1, 0.03), M['amber'])
        body.box((s * (bw / 2 - 0.18), by + 0.12, -hl - 0.02), (0.2, 0.2, 0.04), M['red'])
        body.box((s * (bw / 2 - 0.45), by - 0.02, -hl - 0.02), (0.14, 0.09, 0.04), M['lens'])
        body.box((s * (bw / 2 - 0.05), by + 0.3, -hl - 0.02), (0.09, 0.09, 0.04), M['amber'])

    # Cabin.
    roof_y = yt + ch
    lean = 0.32 if style != 'heavy' else 0.28
    if style == 'military':
        # Fold-down windscreen frame, seats, roll bar and a canvas top over the back.
        wz = cf - 0.05
        body.box((0, yt + 0.28, wz), (cw - 0.1, 0.5, 0.03), M['glass'], rot=(-8, 0, 0))
        for s in (-1, 1):
            body.box((s * (cw / 2 - 0.03), yt + 0.28, wz), (0.05, 0.56, 0.05), M['paint'], rot=(-8, 0, 0))
            body.box((s * 0.42, yt + 0.05, cz + 0.35), (0.5, 0.1, 0.5), M['seat'], bevel=0.03)
            body.box((s * 0.42, yt + 0.3, cz + 0.1), (0.5, 0.45, 0.1), M['seat'], bevel=0.03)
            body.cyl((s * (cw / 2 - 0.08), yt + 0.4, cz - 0.2), 0.035, 0.8, M['dark'], axis='y', seg=10)
        body.box((0, yt + 0.56, wz), (cw - 0.05, 0.05, 0.05), M['paint'], rot=(-8, 0, 0))
        body.box((0, yt + 0.8, cz - 0.2), (cw - 0.1, 0.07, 0.07), M['dark'], bevel=0.02)
        body.box((0, yt + 0.45, cr + 0.45), (cw, 0.82, 1.0), M['canvas'], bevel=0.16)
        body.box((0, yt - 0.02, cz + 0.1), (0.35, 0.04, 0.8), M['dark'])
        # Jerry can on the back and a spare wheel.
        body.box((bw / 2 - 0.25, by + 0.05, -hl - 0.12), (0.32, 0.45, 0.16), M['paint'], bevel=0.03)
        spare = (-0.35, by + 0.05, -hl - 0.16)
        # A white star on the bonnet.
        star = []
        for k in range(10):
            a = math.pi / 2 + k * math.pi / 5
            rr = 0.28 if k % 2 == 0 else 0.11
            star.append((rr * math.cos(a), rr * math.sin(a)))
        body.prism(star, 0.01, mat('Star', (0.9, 0.9, 0.85), rough=0.6), at=(0, yt + 0.052, (cf + hl) / 2), rot=(90, 0, 0))
    else:
        prof = [(cr, yt), (cr + 0.05, roof_y), (cf - lean, roof_y), (cf, yt)]
        if style == 'pickup':
            prof = [(cr, yt), (cr, roof_y), (cf - lean, roof_y), (cf, yt)]
        side_prism(body, prof, cw, M['glass'])
        body.box((0, roof_y + 0.03, (cr + 0.05 + cf - lean) / 2), (cw + 0.04, 0.06, cf - lean - cr + 0.02), M['paint'], bevel=0.025)
        ang = math.degrees(math.atan2(lean, ch))
        for s in (-1, 1):
            # A pillars along the windscreen, B/C/D pillars, and the rear pillars.
            body.box((s * (cw / 2 - 0.02), yt + ch / 2, cf - lean / 2), (0.07, ch / math.cos(math.radians(ang)) + 0.02, 0.07),
                     M['paint'], rot=(-ang, 0, 0))
            pillars = {'short': [cr + 0.08], 'pickup': [cr + 0.04], 'wagon': [cz + 0.1, cr + 0.7, cr + 0.08],
                       'safari': [cz, cr + 0.5, cr + 0.08], 'heavy': [cz + 0.5, cz - 0.6, cr + 0.3, cr + 0.08]}[style]
            for z in pillars:
                body.box((s * (cw / 2 - 0.015), yt + ch / 2, z), (0.05, ch, 0.1), M['paint'])
            body.box((s * (cw / 2 - 0.01), yt + 0.04, (cr + cf) / 2), (0.04, 0.08, cl), M['paint'])
        body.box((0, yt + 0.05, cf - 0.02), (cw, 0.08, 0.06), M['paint'])
        if style == 'pickup':
            body.box((0, yt + ch / 2, cr + 0.02), (cw, ch, 0.05), M['paint'])
        else:
            body.box((0, roof_y - 0.05, cr + 0.06), (cw - 0.1, 0.1, 0.05), M['paint'])
        spare = (0, by + 0.1, -hl - 0.16)
    if style == 'pickup':
        # The bed: floor, sides and tailgate.
        bz0, bz1 = -hl + 0.05, cr - 0.06
        body.box((0, yt + 0.01, (bz0 + bz1) / 2), (bw - 0.14, 0.03, bz1 - bz0), M['dark'])
        for s in (-1, 1):
            body.box((s * (bw / 2 - 0.04), yt + 0.2, (bz0 + bz1) / 2), (0.08, 0.4, bz1 - bz0), M['paint'], bevel=0.02)
            body.box((s * (bw / 2 - 0.04), yt + 0.41, (bz0 + bz1) / 2), (0.1, 0.03, bz1 - bz0), M['dark'])
        body.box((0, yt + 0.2, bz0), (bw - 0.1, 0.4, 0.06), M['paint'], bevel=0.02)
        body.box((0, yt + 0.2, bz1 + 0.02), (bw - 0.1, 0.4, 0.04), M['paint'])
        body.box((0, yt + 0.55, bz1 + 0.05), (cw - 0.1, 0.05, 0.05), M['dark'])
    if style in ('short', 'wagon', 'heavy', 'safari', 'pickup'):
        # Spare wheel on the back door (the pick-up carries it in the bed).
        spare = spare if style != 'pickup' else (0, yt + 0.5, cr - 0.4)
    sp = model.child('SpareWheel', spare, rot=(0, 90, 0) if style != 'pickup' else (0, 0, 90))
    wheel(sp, r * 0.92, tw * 0.9, M['tyre'], M['rim'], side=1)

    # Mirrors.
    my = yt + 0.22
    mz = cf - 0.12 if style != 'military' else cf - 0.1
    for s in (-1, 1):
        body.box((s * (cw / 2 + 0.1), my - 0.06, mz), (0.22, 0.03, 0.04), M['dark'])
        body.box((s * (cw / 2 + 0.2), my, mz), (0.1, 0.18, 0.06), M['dark'], bevel=0.02)
        body.box((s * (cw / 2 + 0.2), my, mz - 0.032), (0.08, 0.15, 0.005), M['chrome'])

    # Style extras.
    if style == 'safari':
        # Roof rack with jerry cans and a bag, bull bar, snorkel.
        ry = roof_y + 0.16
        rz0, rz1 = cr + 0.15, cf - lean - 0.1
        for s in (-1, 1):
            body.box((s * (cw / 2 - 0.05), ry, (rz0 + rz1) / 2), (0.05, 0.05, rz1 - rz0), M['dark'])
            for z in (rz0 + 0.1, (rz0 + rz1) / 2, rz1 - 0.1):
                body.box((s * (cw / 2 - 0.05), roof_y + 0.09, z), (0.05, 0.12, 0.05), M['dark'])
        for k in range(5):
            body.box((0, ry, rz0 + (rz1 - rz0) * k / 4), (cw - 0.1, 0.04, 0.04), M['dark'])
        for k in range(3):
            body.box((-0.5 + 0.24 * k, ry + 0.24, rz0 + 0.3), (0.2, 0.42, 0.32), mat('Jerry', (0.55, 0.1, 0.06), rough=0.5), bevel=0.03)
        body.box((0.35, ry + 0.14, (rz0 + rz1) / 2 + 0.1), (0.7, 0.24, 0.9), mat('Bag', (0.22, 0.3, 0.2), rough=0.95), bevel=0.08)
        body.cyl((0, yb + 0.55, hl + 0.3), 0.035, bw - 0.3, M['dark'], axis='x', seg=10)
        body.cyl((0, yb + 0.22, hl + 0.32), 0.04, bw - 0.1, M['dark'], axis='x', seg=10)
        for x in (-0.5, 0.5):
            body.cyl((x, yb + 0.4, hl + 0.3), 0.035, 0.45, M['dark'], axis='y', seg=10)
        body.cyl((bw / 2 - 0.02, yt + 0.45, cf - 0.1), 0.06, 0.95, M['dark'], axis='y', seg=12)
        body.cyl((bw / 2 - 0.02, roof_y + 0.1, cf - 0.16), 0.08, 0.18, M['dark'], axis='y', seg=12)
    if style == 'short':
        body.box((0, roof_y + 0.1, cz + 0.1), (cw - 0.25, 0.06, 0.06), M['dark'])
    if style == 'heavy':
        # Roof rails, running boards and a high front guard.
        for s in (-1, 1):
            body.box((s * (cw / 2 - 0.12), roof_y + 0.1, cz), (0.05, 0.05, cl - 0.8), M['steel'])
            body.box((s * (bw / 2 + 0.1), yb - 0.02, 0), (0.22, 0.04, 2 * L - 2 * ra - 0.15), M['steel'])
        body.box((0, yb + 0.42, hl + 0.23), (bw - 0.3, 0.05, 0.05), M['steel'])
    if style == 'wagon':
        body.box((0, yt - 0.1, 0), (bw + 0.012, 0.05, bl - 0.6), mat('Stripe', (0.6, 0.15, 0.08), rough=0.5))

    # Wheels: mounts and models.
    wheels = root.child('Wheels')
    models = root.child('WheelModels')
    for n, x, z in (('FrontLeft', -W, L), ('FrontRight', W, L), ('RearLeft', -W, -L), ('RearRight', W, -L)):
        wheels.child(n + 'Wheel', (x, p['mountY'], z))
        wheel(models.child(n + 'WheelModel', (x, wy, z)), r, tw, M['tyre'], M['rim'], side=-1 if x < 0 else 1)

    # Lamps that glow, each set under the holder the controller switches.
    lights = root.child('Lights')
    low = lights.child('LowHeadLightHodler')
    high = lights.child('HighHeadLightHodler')
    for s, side in ((-1, 'Left'), (1, 'Right')):
        if style in ('short', 'military'):
            low.child('LowBeam' + side, (s * lx, ly, hl + 0.06)).cyl((0, 0, 0), 0.095, 0.01, beam, axis='z', seg=20)
            high.child('HighBeam' + side, (s * lx, ly, hl + 0.065)).cyl((0, 0, 0), 0.1, 0.01, highm, axis='z', seg=20)
        else:
            low.child('LowBeam' + side, (s * lx, ly, hl + 0.05)).box((0, 0, 0), (0.25, 0.12, 0.01), beam)
            high.child('HighBeam' + side, (s * lx, ly, hl + 0.055)).box((0, 0, 0), (0.26, 0.13, 0.01), highm)
    # Tail lamps glow with either beam, dimmer than the brake lamps, which sit just behind
    # them and cover them when they light.
    for holder, beam_name in ((low, 'Low'), (high, 'High')):
        for s, side in ((-1, 'Left'), (1, 'Right')):
            holder.child(beam_name + 'Tail' + side, (s * (bw / 2 - 0.18), by + 0.12, -hl - 0.042)).box(
                (0, 0, 0), (0.17, 0.17, 0.004), tail)
    low.child('LowBeamLight', (0, ly, hl + 0.15), rot=(9, 0, 0))
    high.child('HighBeamLight', (0, by + 0.2, hl + 0.15), rot=(3, 0, 0))
    if style == 'safari':
        roof = high.child('RoofLamps', (0, roof_y + 0.32, cf - lean - 0.12))
        for x in (-0.6, -0.2, 0.2, 0.6):
            roof.cyl((x, 0, 0), 0.08, 0.08, highm, axis='z', seg=14)
    brake_h = lights.child('BrakeLightHolder')
    rev_h = lights.child('ReverseLightHolder')
    li = lights.child('LeftIndicatorHolder')
    ri = lights.child('RightIndicatorHolder')
    for s, side in ((-1, 'Left'), (1, 'Right')):
        brake_h.child('Brake' + side, (s * (bw / 2 - 0.18), by + 0.12, -hl - 0.045)).box((0, 0, 0), (0.19, 0.19, 0.01), brake)
        rev_h.child('Reverse' + side, (s * (bw / 2 - 0.45), by - 0.02, -hl - 0.045)).box((0, 0, 0), (0.13, 0.08, 0.01), reverse)
        h = li if s < 0 else ri
        h.child('IndicatorFront' + side, (s * (bw / 2 - 0.06), ly, hl + 0.05)).box((0, 0, 0), (0.085, 0.095, 0.01), blink)
        h.child('IndicatorRear' + side, (s * (bw / 2 - 0.05), by + 0.3, -hl - 0.045)).box((0, 0, 0), (0.085, 0.085, 0.01), blink)
    brake_h.child('BrakeGlow', (0, by + 0.1, -hl - 0.3))
    rev_h.child('ReverseLight', (0, by, -hl - 0.15), rot=(12, 180, 0))
    li.child('IndicatorGlowLeft', (-bw / 2 - 0.2, by + 0.2, 0))
    ri.child('IndicatorGlowRight', (bw / 2 + 0.2, by + 0.2, 0))

    # Camera poses, mirror views, hitch, trailers, eagle.
    seat_y = yt + ch * 0.55
    poses = root.child('CameraPoses')
    poses.child('FirstPersonCamera', (-0.4, seat_y, cz + 0.2 if style != 'military' else cz + 0.3), rot=(4, 0, 0))
    poses.child('WheelCameraAnchor', (-bw / 2 - 0.25, 0.75, -0.2), rot=(6, 8, 0))
    poses.child('OldWheelcamPos', (-bw / 2 - 0.25, 0.75, -0.2), rot=(6, 8, 0))
    poses.child('FrontCameraPosition', (0, by + 0.6, hl + 0.35), rot=(6, 0, 0))
    poses.child('RightSideCameraPoition', (3.6, 1.9, 0.3), rot=(14, -90, 0))
    poses.child('LeftSideCameraPosition', (-3.6, 1.9, 0.3), rot=(14, 90, 0))
    poses.child('TopCameraPosition', (0, 9.0, -7.0), rot=(48, 0, 0))
    root.child('SideMirrorLeft', (-cw / 2 - 0.2, my, mz), rot=(0, 200, 0))
    root.child('SideMirrorRight', (cw / 2 + 0.2, my, mz), rot=(0, 160, 0))
    anchor = root.child('Anchor', tuple(p['hitch']))
    anchor.sphere((0, 0, 0), 0.05, M['chrome'], seg=12, rings=8)
    anchor.cyl((0, -0.05, 0), 0.025, 0.06, M['chrome'], axis='y', seg=8)
    tp = root.child('TrailersPos')
    for t, d in sorted(SPEC['couplers'].items()):
        tp.child(t, (0, 0, p['hitch'][2] - d))
    perch_y = roof_y + 0.06 if style != 'military' else yt + 0.86
    root.child('EaglePerch', (0, perch_y if style != 'safari' else roof_y + 0.2, cz - 0.2 if style != 'military' else cz - 0.2))
    return root


STYLES = {'jeep_short': 'short', 'jeep_pickup': 'pickup', 'jeep_wagon': 'wagon', 'jeep_safari': 'safari',
          'jeep_military': 'military', 'jeep_heavy': 'heavy'}

if __name__ == '__main__':
    out = out_dir()
    for name, style in STYLES.items():
        root = jeep(name, SPEC['jeeps'][name], style)
        export(root.children, os.path.join(out, name + ".glb"))
