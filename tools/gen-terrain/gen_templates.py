# Writes the world templates (jeeps, trailer, cargo, environment layout) as JSON:
#   python3 tools/gen-terrain/gen_templates.py content /tmp/gen-terrain/gen_terrain
# The second argument is the built terrain generator, asked for heights to set scenery on.
import json, math, os

import sys
ROOT = sys.argv[1] if len(sys.argv) > 1 else 'content'
GEN = sys.argv[2] if len(sys.argv) > 2 else '/tmp/gen-terrain/gen_terrain'
CYL = []
for y in (-1, 1):
    for k in range(12):
        a = k * math.pi / 6
        CYL.append([round(0.5 * math.cos(a), 4), y, round(0.5 * math.sin(a), 4)])


def mr(mesh, color, **kw):
    d = {"type": "MeshRenderer", "Mesh": mesh, "Color": color}
    d.update(kw)
    return d


def vis(name, mesh, pos, scale, color, rot=None, **kw):
    n = {"name": name, "position": pos, "scale": scale, "components": [mr(mesh, color, **kw)]}
    if rot:
        n["rotation"] = rot
    return n


def lamp(name, pos, scale, color):
    return vis(name, "Box", pos, scale, color, Unlit=True, Emissive=color, CastShadows=False)


def rnd(o):
    if isinstance(o, float):
        r = round(o, 4)
        return int(r) if r == int(r) else r
    if isinstance(o, list):
        return [rnd(x) for x in o]
    if isinstance(o, dict):
        return {k: rnd(v) for k, v in o.items()}
    return o


def dump(path, header, doc):
    text = json.dumps(rnd(doc), indent=2)
    # Keep short number arrays on one line.
    import re
    text = re.sub(r'\[\s+([-0-9.,\s]+?)\s+\]', lambda m: '[' + ', '.join(x.strip() for x in m.group(1).split(',')) + ']', text)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(header + text + '\n')


# ---------------------------------------------------------------- jeeps

FRICTION_KEYS = ["extremumSlip", "extremumValue", "asymptoteSlip", "asymptoteValue", "stiffness"]
# Sideways grip: a gentle fall past the peak, and stiffer rear tyres so the jeeps
# understeer instead of spinning out in a fast weave.
SIDE_F = dict(zip(FRICTION_KEYS, [0.25, 1, 0.6, 0.9, 1.0]))
SIDE_R = dict(zip(FRICTION_KEYS, [0.25, 1, 0.6, 0.9, 1.6]))

def jeep(n, p):
    name = "Vehicle (%d)" % n
    W = p['track'] / 2
    L = p['wheelbase'] / 2
    my = p['mountY']
    body_col = p['color']
    dark = [0.08, 0.08, 0.09, 1]
    glass = [0.12, 0.16, 0.2, 1]
    hl = p['bodyLen'] / 2
    wheels = []
    models = []
    slots = [("FrontLeft", -W, L), ("FrontRight", W, L), ("RearLeft", -W, -L), ("RearRight", W, -L)]
    for s, x, z in slots:
        rest = p['restDrop'][0 if z > 0 else 1]
        wheels.append({
            "name": s + "Wheel", "position": [x, my, z], "layer": "Player",
            "components": [{
                "type": "WheelCollider", "radius": p['radius'], "suspensionDistance": p['susp'],
                "suspensionSpring": {"spring": p['spring'], "damper": p['damper'], "targetPosition": 0.5},
                "mass": p['wheelMass'], "forceAppPointDistance": 0.2,
                "sidewaysFriction": p['sideF'] if z > 0 else p['sideR']}]})
        models.append({
            "name": s + "WheelModel", "position": [x, my - rest, z],
            "children": [
                vis("Tyre", "Cylinder", [0, 0, 0], [p['radius'] * 2, p['tyreW'] / 2, p['radius'] * 2], dark, rot=[0, 0, 90]),
                vis("Rim", "Cylinder", [(-1 if x < 0 else 1) * 0.02, 0, 0], [p['radius'] * 1.1, p['tyreW'] / 2 + 0.01, p['radius'] * 1.1],
                    [0.7, 0.7, 0.68, 1], rot=[0, 0, 90])]})
    bw, bh, bl = p['bodyW'], p['bodyH'], p['bodyLen']
    by = p['bodyY']
    cab = p['cab']  # (w, h, len, z)
    model = [
        vis("Body", "Box", [0, by, 0], [bw, bh, bl], body_col),
        vis("Hood", "Box", [0, by + bh / 2 + 0.06, hl - 0.55], [bw - 0.1, 0.12, 1.1], body_col),
        vis("Cab", "Box", [0, by + bh / 2 + cab[1] / 2, cab[3]], [cab[0], cab[1], cab[2]], body_col),
        vis("Windscreen", "Box", [0, by + bh / 2 + cab[1] / 2 + 0.05, cab[3] + cab[2] / 2 + 0.01], [cab[0] - 0.2, cab[1] * 0.6, 0.04], glass),
        vis("RearWindow", "Box", [0, by + bh / 2 + cab[1] / 2 + 0.05, cab[3] - cab[2] / 2 - 0.01], [cab[0] - 0.3, cab[1] * 0.5, 0.04], glass),
        vis("SideWindowLeft", "Box", [-cab[0] / 2 - 0.01, by + bh / 2 + cab[1] / 2 + 0.05, cab[3]], [0.04, cab[1] * 0.55, cab[2] - 0.4], glass),
        vis("SideWindowRight", "Box", [cab[0] / 2 + 0.01, by + bh / 2 + cab[1] / 2 + 0.05, cab[3]], [0.04, cab[1] * 0.55, cab[2] - 0.4], glass),
        vis("Grille", "Box", [0, by + 0.05, hl + 0.01], [bw - 0.5, bh * 0.55, 0.04], dark),
        vis("FrontBumper", "Box", [0, by - bh / 2 + 0.05, hl + 0.1], [bw + 0.1, 0.18, 0.2], dark),
        vis("RearBumper", "Box", [0, by - bh / 2 + 0.05, -hl - 0.1], [bw + 0.1, 0.18, 0.2], dark),
        vis("FenderLeft", "Box", [-bw / 2 - 0.05, by + bh / 2 - 0.05, 0], [0.14, 0.08, bl - 0.2], dark),
        vis("FenderRight", "Box", [bw / 2 + 0.05, by + bh / 2 - 0.05, 0], [0.14, 0.08, bl - 0.2], dark),
        vis("RollBar", "Box", [0, by + bh / 2 + cab[1] + 0.08, cab[3]], [cab[0] + 0.05, 0.08, 0.08], dark),
        vis("RoofRack", "Box", [0, by + bh / 2 + cab[1] + 0.02, cab[3]], [cab[0] - 0.1, 0.05, cab[2] - 0.2], [0.2, 0.2, 0.2, 1]),
        vis("HeadLampLeft", "Box", [-bw / 2 + 0.3, by + 0.15, hl + 0.02], [0.28, 0.18, 0.04], [0.85, 0.85, 0.75, 1]),
        vis("HeadLampRight", "Box", [bw / 2 - 0.3, by + 0.15, hl + 0.02], [0.28, 0.18, 0.04], [0.85, 0.85, 0.75, 1]),
        vis("TailLampLeft", "Box", [-bw / 2 + 0.18, by + 0.12, -hl - 0.02], [0.22, 0.2, 0.04], [0.45, 0.05, 0.05, 1]),
        vis("TailLampRight", "Box", [bw / 2 - 0.18, by + 0.12, -hl - 0.02], [0.22, 0.2, 0.04], [0.45, 0.05, 0.05, 1]),
        vis("MirrorLeft", "Box", [-cab[0] / 2 - 0.15, by + bh / 2 + 0.25, cab[3] + cab[2] / 2 - 0.1], [0.2, 0.14, 0.04], dark),
        vis("MirrorRight", "Box", [cab[0] / 2 + 0.15, by + bh / 2 + 0.25, cab[3] + cab[2] / 2 - 0.1], [0.2, 0.14, 0.04], dark),
        vis("SpareWheel", "Cylinder", [0, by + 0.15, -hl - 0.2], [0.7, 0.1, 0.7], dark, rot=[90, 0, 0]),
        vis("TowBar", "Box", [0, p['hitch'][1], -hl - 0.15], [0.1, 0.1, abs(p['hitch'][2]) - hl], dark),
    ]
    if p.get('bed'):
        model.append(vis("BedFloor", "Box", [0, by + bh / 2 + 0.02, -hl + 0.9], [bw - 0.1, 0.04, 1.7], [0.2, 0.2, 0.2, 1]))
    amber = [1.0, 0.55, 0.05, 1]

    def light(name, kind, pos, rot, color, intensity, rng, angle=30):
        d = {"type": "Light", "Type": kind, "Color": color, "Intensity": intensity, "Range": rng, "Shadows": "None"}
        if kind == "Spot":
            d["SpotAngle"] = angle
        return {"name": name, "position": pos, "rotation": rot, "components": [d]}

    lights = {
        "name": "Lights",
        "children": [
            {"name": "LowHeadLightHodler", "children": [
                lamp("LowBeamLeft", [-bw / 2 + 0.3, by + 0.15, hl + 0.05], [0.26, 0.16, 0.04], [1.0, 0.95, 0.75, 1]),
                lamp("LowBeamRight", [bw / 2 - 0.3, by + 0.15, hl + 0.05], [0.26, 0.16, 0.04], [1.0, 0.95, 0.75, 1]),
                light("LowBeamLight", "Spot", [0, by + 0.15, hl + 0.15], [9, 0, 0], [1.0, 0.93, 0.78, 1], 1.6, 38, 70)]},
            {"name": "HighHeadLightHodler", "children": [
                lamp("HighBeamLeft", [-bw / 2 + 0.3, by + 0.15, hl + 0.06], [0.28, 0.18, 0.04], [0.9, 0.95, 1.0, 1]),
                lamp("HighBeamRight", [bw / 2 - 0.3, by + 0.15, hl + 0.06], [0.28, 0.18, 0.04], [0.9, 0.95, 1.0, 1]),
                lamp("RoofLamps", [0, by + bh / 2 + cab[1] + 0.16, cab[3] + 0.1], [cab[0] - 0.4, 0.1, 0.08], [0.9, 0.95, 1.0, 1]),
                light("HighBeamLight", "Spot", [0, by + 0.2, hl + 0.15], [3, 0, 0], [0.92, 0.96, 1.0, 1], 2.2, 75, 45)]},
            {"name": "BrakeLightHolder", "children": [
                lamp("BrakeLeft", [-bw / 2 + 0.18, by + 0.12, -hl - 0.05], [0.2, 0.18, 0.04], [1.0, 0.05, 0.03, 1]),
                lamp("BrakeRight", [bw / 2 - 0.18, by + 0.12, -hl - 0.05], [0.2, 0.18, 0.04], [1.0, 0.05, 0.03, 1]),
                light("BrakeGlow", "Point", [0, by + 0.1, -hl - 0.3], [0, 0, 0], [1.0, 0.1, 0.05, 1], 0.45, 2.5)]},
            {"name": "ReverseLightHolder", "children": [
                lamp("ReverseLeft", [-bw / 2 + 0.45, by - 0.02, -hl - 0.05], [0.14, 0.1, 0.04], [1, 1, 1, 1]),
                lamp("ReverseRight", [bw / 2 - 0.45, by - 0.02, -hl - 0.05], [0.14, 0.1, 0.04], [1, 1, 1, 1]),
                light("ReverseLight", "Spot", [0, by, -hl - 0.15], [12, 180, 0], [1, 1, 1, 1], 1.0, 14, 80)]},
            {"name": "LeftIndicatorHolder", "children": [
                lamp("IndicatorFrontLeft", [-bw / 2 + 0.05, by + 0.15, hl + 0.05], [0.1, 0.12, 0.04], amber),
                lamp("IndicatorRearLeft", [-bw / 2 + 0.05, by + 0.3, -hl - 0.05], [0.1, 0.1, 0.04], amber),
                light("IndicatorGlowLeft", "Point", [-bw / 2 - 0.2, by + 0.2, 0], [0, 0, 0], amber, 0.6, 3)]},
            {"name": "RightIndicatorHolder", "children": [
                lamp("IndicatorFrontRight", [bw / 2 - 0.05, by + 0.15, hl + 0.05], [0.1, 0.12, 0.04], amber),
                lamp("IndicatorRearRight", [bw / 2 - 0.05, by + 0.3, -hl - 0.05], [0.1, 0.1, 0.04], amber),
                light("IndicatorGlowRight", "Point", [bw / 2 + 0.2, by + 0.2, 0], [0, 0, 0], amber, 0.6, 3)]}]}
    seatY = by + bh / 2 + cab[1] * 0.55
    poses = {
        "name": "CameraPoses",
        "children": [
            {"name": "FirstPersonCamera", "position": [-0.4, seatY, cab[3] + 0.2], "rotation": [4, 0, 0]},
            {"name": "WheelCameraAnchor", "position": [-bw / 2 - 0.25, 0.75, -0.2], "rotation": [6, 8, 0]},
            {"name": "OldWheelcamPos", "position": [-bw / 2 - 0.25, 0.75, -0.2], "rotation": [6, 8, 0]},
            {"name": "FrontCameraPosition", "position": [0, by + 0.6, hl + 0.35], "rotation": [6, 0, 0]},
            {"name": "RightSideCameraPoition", "position": [3.6, 1.9, 0.3], "rotation": [14, -90, 0]},
            {"name": "LeftSideCameraPosition", "position": [-3.6, 1.9, 0.3], "rotation": [14, 90, 0]},
            {"name": "TopCameraPosition", "position": [0, 9.0, -7.0], "rotation": [48, 0, 0]}]}
    mirrors = [
        {"name": "SideMirrorLeft", "active": False, "position": [-cab[0] / 2 - 0.15, by + bh / 2 + 0.25, cab[3] + cab[2] / 2 - 0.1],
         "rotation": [0, 200, 0],
         "components": [{"type": "Camera", "FieldOfView": 35, "NearClipPlane": 0.2, "FarClipPlane": 300,
                         "TargetTexture": "SideMirrorLeft" if n == 1 else "SideMirrorLeft%d" % n, "TargetSize": [256, 160]}]},
        {"name": "SideMirrorRight", "active": False, "position": [cab[0] / 2 + 0.15, by + bh / 2 + 0.25, cab[3] + cab[2] / 2 - 0.1],
         "rotation": [0, 160, 0],
         "components": [{"type": "Camera", "FieldOfView": 35, "NearClipPlane": 0.2, "FarClipPlane": 300,
                         "TargetTexture": "SideMirrorRight" if n == 1 else "SideMirrorRight%d" % n, "TargetSize": [256, 160]}]}]
    # The engine: a looping rumble the controller pitches by the revolutions, and the start sound.
    sounds = [
        {"name": "EngineSound", "position": [0, by, hl - 0.6], "components": [
            {"type": "AudioSource", "Clip": "audio/engine_loop.ogg", "Loop": True, "PlayOnAwake": False,
             "OutputAudioMixerGroup": "SFX"}]},
        {"name": "EngineStartSound", "position": [0, by, hl - 0.6], "components": [
            {"type": "AudioSource", "Clip": "audio/vehicle/engine_start.wav", "PlayOnAwake": False,
             "OutputAudioMixerGroup": "SFX"}]}]
    anchor = {"name": "Anchor", "tag": "Anchor", "layer": "Player", "position": p['hitch'], "scale": [0.22, 0.22, 0.22],
              "components": [{"type": "BoxCollider"}, mr("Sphere", [0.15, 0.15, 0.15, 1])]}
    trailers_pos = {"name": "TrailersPos", "children": [{"name": "Trailer1", "position": [0, 0, p['hitch'][2] - 2.9]}]}
    root = {
        "name": name, "tag": "Player", "layer": "Player",
        "components": [
            {"type": "Rigidbody", "mass": p['mass'], "drag": 0.05, "angularDrag": 0.05, "interpolation": "Interpolate",
             "automaticCenterOfMass": False, "centerOfMass": p['com']},
            {"type": "BoxCollider", "size": [bw, bh + 0.1, bl + 0.2], "center": [0, by, 0]},
            {"type": "BoxCollider", "size": [cab[0] - 0.1, cab[1], cab[2]], "center": [0, by + bh / 2 + cab[1] / 2, cab[3]]},
            dict({"type": "VehicleController",
                  "FrontLeftWheelCollider": name + "/Wheels/FrontLeftWheel",
                  "FrontRightWheelCollider": name + "/Wheels/FrontRightWheel",
                  "RearLeftWheelCollider": name + "/Wheels/RearLeftWheel",
                  "RearRightWheelCollider": name + "/Wheels/RearRightWheel",
                  "FrontLeftWheelModel": name + "/WheelModels/FrontLeftWheelModel",
                  "FrontRightWheelModel": name + "/WheelModels/FrontRightWheelModel",
                  "RearLeftWheelModel": name + "/WheelModels/RearLeftWheelModel",
                  "RearRightWheelModel": name + "/WheelModels/RearRightWheelModel",
                  "LightHolder": name + "/Lights",
                  "EngineSound": name + "/EngineSound",
                  "EngineStartSound": name + "/EngineStartSound"}, **p['controller'])],
        "children": [
            {"name": "Model", "children": model},
            {"name": "Wheels", "children": wheels},
            {"name": "WheelModels", "children": models},
            lights, poses] + sounds + mirrors + [anchor, trailers_pos]}
    hdr = ("// %s: %s\n"
           "// Origin at ground level under the chassis, +z forward. Names the game looks up:\n"
           "//   Lights/{LowHeadLightHodler, HighHeadLightHodler, BrakeLightHolder, ReverseLightHolder,\n"
           "//          LeftIndicatorHolder, RightIndicatorHolder}  (the controller's LightHolder)\n"
           "//   Wheels/{FrontLeft, FrontRight, RearLeft, RearRight}Wheel and WheelModels/<same>WheelModel\n"
           "//   EngineSound, EngineStartSound (the controller's engine loop and start sound)\n"
           "//   CameraPoses/{FirstPersonCamera, WheelCameraAnchor, OldWheelcamPos, FrontCameraPosition,\n"
           "//               RightSideCameraPoition, LeftSideCameraPosition, TopCameraPosition}\n"
           "//   SideMirrorLeft, SideMirrorRight (mirror cameras, off), Anchor (hitch marker, tag \"Anchor\"),\n"
           "//   TrailersPos/Trailer1 (where trailer 1's origin sits when hitched).\n") % (name, p['what'])
    dump(os.path.join(ROOT, 'resources/Vehicles/%s.json' % name), hdr, {"objects": [root]})


jeep(1, dict(
    what="short-wheelbase jeep, 1500 kg, four-wheel drive, 80 km/h",
    track=1.6, wheelbase=2.7, mountY=0.6, radius=0.4, susp=0.3, spring=45000, damper=5000, wheelMass=25, restDrop=(0.144, 0.156), sideF=SIDE_F, sideR=SIDE_R,
    tyreW=0.3, color=[0.78, 0.2, 0.1, 1], bodyW=1.8, bodyH=0.8, bodyLen=4.0, bodyY=0.95, cab=(1.7, 0.75, 1.9, -0.35),
    hitch=[0, 0.6, -2.45], mass=1500, com=[0, 0.55, 0.1],
    controller=dict(maxspeed=80, antiRollFrontHorizontal=8000, antiRollRearHorizontal=8000, minimumCollisionForce=8,
                    fuelTankCapacity=60, fuel=60, drive="AllWheels")))

jeep(2, dict(
    what="long-wheelbase pick-up, 1900 kg, four-wheel drive, 72 km/h, more torque",
    track=1.7, wheelbase=3.1, mountY=0.65, radius=0.43, susp=0.32, spring=58000, damper=6500, wheelMass=30, restDrop=(0.15, 0.17), sideF=SIDE_F, sideR=SIDE_R,
    tyreW=0.32, color=[0.16, 0.3, 0.58, 1], bodyW=1.9, bodyH=0.82, bodyLen=4.6, bodyY=1.0, cab=(1.8, 0.8, 1.8, 0.15),
    hitch=[0, 0.6, -2.75], mass=1900, com=[0, 0.6, 0.2], bed=True,
    controller=dict(maxspeed=72, engineTorqueCurve=[[900, 330], [2200, 460], [3600, 480], [5000, 400], [5600, 340]],
                    maxEngineRPM=5600, gearRatios=[4.0, 2.4, 1.6, 1.2, 0.92], finalDriveRatio=4.3,
                    antiRollFrontHorizontal=10000, antiRollRearHorizontal=10000, minimumCollisionForce=9,
                    fuelTankCapacity=80, fuel=80, brakeTorque=4200, handbrakeTorque=9000, drive="AllWheels")))

# ---------------------------------------------------------------- cargo

def piece(name, mesh, pos, scale, color, mass, collider, rot=None):
    n = {"name": name, "tag": "Cargo", "layer": "Cargo", "position": pos, "scale": scale,
         "components": [{"type": "Rigidbody", "mass": mass, "angularDrag": 0.1}, collider, mr(mesh, color)]}
    if rot:
        n["rotation"] = rot
    return n


def box(name, pos, size, color, mass):
    return piece(name, "Box", pos, size, color, mass, {"type": "BoxCollider", "friction": 0.7})


def barrel(name, pos, r, h, color, mass, rot=None):
    return piece(name, "Cylinder", pos, [2 * r, h / 2, 2 * r], color, mass,
                 {"type": "MeshCollider", "convex": True, "vertices": CYL, "friction": 0.6}, rot)


def log(name, pos, r, length, color, mass):
    return piece(name, "Capsule", pos, [2 * r, length / 2, 2 * r], color, mass,
                 {"type": "CapsuleCollider", "radius": 0.5, "height": 2.0, "direction": 1, "friction": 0.8}, rot=[90, 0, 0])


cargo = {}
brown = [0.62, 0.46, 0.28, 1]
cargo["CargoBox"] = ("four cardboard boxes, 40 kg each", [
    box("Box%d" % (i + 1), [x, 0.4 + 0.8 * lvl, z], [0.78, 0.78, 0.78], [0.7, 0.55, 0.35, 1], 40)
    for i, (x, z, lvl) in enumerate([(-0.42, 0.6, 0), (0.42, 0.6, 0), (-0.42, -0.6, 0), (0.42, -0.6, 0)])])
cargo["WoodenCrate"] = ("two slatted wooden crates, 90 kg each", [
    box("Crate1", [0, 0.45, 0.75], [1.3, 0.88, 1.2], brown, 90),
    box("Crate2", [0, 0.45, -0.75], [1.3, 0.88, 1.2], brown, 90)])
cargo["OilBarrel"] = ("six steel oil barrels, 60 kg each", [
    barrel("Barrel%d" % (i + 1), [x, 0.46, z], 0.29, 0.9, [0.12, 0.2, 0.45, 1], 60)
    for i, (x, z) in enumerate([(-0.32, 1.2), (0.32, 1.2), (-0.32, 0), (0.32, 0), (-0.32, -1.2), (0.32, -1.2)])])
cargo["SimpleBarrel"] = ("four plastic barrels, 30 kg each", [
    barrel("Barrel%d" % (i + 1), [x, 0.46, z], 0.28, 0.9, [0.1, 0.45, 0.75, 1], 30)
    for i, (x, z) in enumerate([(-0.32, 0.6), (0.32, 0.6), (-0.32, -0.6), (0.32, -0.6)])])
cargo["WoodBarrel"] = ("four oak barrels, 50 kg each", [
    barrel("Barrel%d" % (i + 1), [x, 0.46, z], 0.3, 0.9, [0.45, 0.28, 0.14, 1], 50)
    for i, (x, z) in enumerate([(-0.33, 0.7), (0.33, 0.7), (-0.33, -0.7), (0.33, -0.7)])])
cargo["GasCylinder"] = ("six gas cylinders, 25 kg each", [
    barrel("Cylinder%d" % (i + 1), [x, 0.62, z], 0.14, 1.2, [0.85, 0.75, 0.15, 1], 25)
    for i, (x, z) in enumerate([(-0.3, 0.8), (0, 0.8), (0.3, 0.8), (-0.3, 0.4), (0, 0.4), (0.3, 0.4)])])
cargo["SquareBale"] = ("three square straw bales, 25 kg each", [
    box("Bale%d" % (i + 1), [0, 0.26 + 0.5 * lvl, z], [1.2, 0.48, 0.55], [0.86, 0.75, 0.42, 1], 25)
    for i, (z, lvl) in enumerate([(0.35, 0), (-0.35, 0), (0, 1)])])
cargo["RoundBale"] = ("two round hay bales, 250 kg each", [
    barrel("Bale%d" % (i + 1), [0, 0.62, z], 0.6, 1.2, [0.8, 0.68, 0.35, 1], 250, rot=[0, 0, 90])
    for i, z in enumerate([0.75, -0.75])])
cargo["WoodLogsOne"] = ("three pine logs, 90 kg each", [
    log("Log%d" % (i + 1), [x, 0.2 + 0.36 * lvl, 0], 0.2, 3.4, [0.42, 0.3, 0.18, 1], 90)
    for i, (x, lvl) in enumerate([(-0.42, 0), (0.42, 0), (0, 1)])])
cargo["Bricks"] = ("two pallets of bricks, 400 kg each", [
    box("Pallet1", [0, 0.35, 0.7], [1.1, 0.7, 1.1], [0.66, 0.3, 0.22, 1], 400),
    box("Pallet2", [0, 0.35, -0.7], [1.1, 0.7, 1.1], [0.66, 0.3, 0.22, 1], 400)])


def crate_of(name, pos, size, crate_color, fruit_color, d, mass):
    """A crate (one body) heaped with round fruit (visual only), in the crate's unit space."""
    c = box(name, pos, size, crate_color, mass)
    kids = []
    nx, nz = max(1, int(size[0] / d)), max(1, int(size[2] / d))
    for i in range(nx):
        for k in range(nz):
            x = (-size[0] / 2 + d / 2 + i * (size[0] - d) / max(1, nx - 1)) if nx > 1 else 0
            z = (-size[2] / 2 + d / 2 + k * (size[2] - d) / max(1, nz - 1)) if nz > 1 else 0
            kids.append(vis("Fruit%d" % (len(kids) + 1), "Sphere", [x / size[0], (size[1] / 2 + d * 0.3) / size[1], z / size[2]],
                            [d / size[0], d / size[1], d / size[2]], fruit_color))
    c["children"] = kids
    return c


def sack(name, pos, color, mass):
    # Lying along x: 0.8 m long, 0.5 m wide, 0.45 m high.
    return piece(name, "Capsule", pos, [0.5, 0.4, 0.45], color, mass,
                 {"type": "BoxCollider", "size": [1.0, 2.0, 1.0], "friction": 0.9}, rot=[90, 0, 90])


crate_brown = [0.55, 0.4, 0.24, 1]
cargo["Apple"] = ("four crates of red apples, 60 kg each", [
    crate_of("Crate%d" % (i + 1), [x, 0.25, z], [0.8, 0.5, 0.9], crate_brown, [0.75, 0.08, 0.06, 1], 0.2, 60)
    for i, (x, z) in enumerate([(-0.42, 0.5), (0.42, 0.5), (-0.42, -0.5), (0.42, -0.5)])])
cargo["Lemon"] = ("four crates of lemons, 50 kg each", [
    crate_of("Crate%d" % (i + 1), [x, 0.25, z], [0.8, 0.5, 0.9], crate_brown, [0.95, 0.85, 0.15, 1], 0.16, 50)
    for i, (x, z) in enumerate([(-0.42, 0.5), (0.42, 0.5), (-0.42, -0.5), (0.42, -0.5)])])
cargo["Pumpkin"] = ("two bins of pumpkins, 120 kg each", [
    crate_of("Bin%d" % (i + 1), [0, 0.3, z], [1.5, 0.6, 1.4], [0.4, 0.32, 0.2, 1], [0.95, 0.5, 0.08, 1], 0.45, 120)
    for i, z in enumerate([0.75, -0.75])])
cargo["WaterMelon"] = ("two bins of water melons, 150 kg each", [
    crate_of("Bin%d" % (i + 1), [0, 0.3, z], [1.5, 0.6, 1.4], [0.4, 0.32, 0.2, 1], [0.15, 0.45, 0.12, 1], 0.42, 150)
    for i, z in enumerate([0.75, -0.75])])
cargo["MilkBottle"] = ("four crates of milk bottles, 45 kg each", [
    crate_of("Crate%d" % (i + 1), [x, 0.22, z], [0.8, 0.44, 0.9], [0.2, 0.35, 0.7, 1], [0.96, 0.96, 0.94, 1], 0.14, 45)
    for i, (x, z) in enumerate([(-0.42, 0.5), (0.42, 0.5), (-0.42, -0.5), (0.42, -0.5)])])
cargo["MoneyPack"] = ("six bundles of bank notes in shrink wrap, 20 kg each", [
    box("Pack%d" % (i + 1), [x, 0.2 + 0.4 * lvl, z], [0.6, 0.38, 0.5], [0.3, 0.55, 0.3, 1], 20)
    for i, (x, z, lvl) in enumerate([(-0.35, 0.3, 0), (0.35, 0.3, 0), (-0.35, -0.3, 0), (0.35, -0.3, 0), (0, 0.3, 1), (0, -0.3, 1)])])
cargo["Rice"] = ("six sacks of rice, 50 kg each", [
    sack("Sack%d" % (i + 1), [x, 0.24 + 0.46 * lvl, z], [0.93, 0.9, 0.82, 1], 50)
    for i, (x, z, lvl) in enumerate([(-0.42, 0.5, 0), (0.42, 0.5, 0), (-0.42, -0.5, 0), (0.42, -0.5, 0), (0, 0.5, 1), (0, -0.5, 1)])])
cargo["SeedBag"] = ("four bags of seed, 40 kg each", [
    sack("Bag%d" % (i + 1), [x, 0.24, z], [0.55, 0.7, 0.35, 1], 40)
    for i, (x, z) in enumerate([(-0.42, 0.5), (0.42, 0.5), (-0.42, -0.5), (0.42, -0.5)])])
cargo["Wheat"] = ("six sacks of wheat, 50 kg each", [
    sack("Sack%d" % (i + 1), [x, 0.24 + 0.46 * lvl, z], [0.82, 0.7, 0.4, 1], 50)
    for i, (x, z, lvl) in enumerate([(-0.42, 0.5, 0), (0.42, 0.5, 0), (-0.42, -0.5, 0), (0.42, -0.5, 0), (0, 0.5, 1), (0, -0.5, 1)])])
cargo["StrawBales"] = ("six small straw bales, 15 kg each", [
    box("Bale%d" % (i + 1), [x, 0.21 + 0.42 * lvl, z], [0.8, 0.4, 0.45], [0.9, 0.8, 0.45, 1], 15)
    for i, (x, z, lvl) in enumerate([(-0.42, 0.5, 0), (0.42, 0.5, 0), (-0.42, -0.5, 0), (0.42, -0.5, 0), (0, 0.5, 1), (0, -0.5, 1)])])
cargo["Barriercylinder"] = ("four striped road-barrier drums, 15 kg each", [
    barrel("Drum%d" % (i + 1), [x, 0.5, z], 0.3, 1.0, [0.95, 0.45, 0.05, 1], 15)
    for i, (x, z) in enumerate([(-0.35, 0.6), (0.35, 0.6), (-0.35, -0.6), (0.35, -0.6)])])
cargo["CableReel"] = ("a wooden cable reel, 300 kg", [
    barrel("Reel", [0, 0.8, 0], 0.8, 1.1, [0.5, 0.36, 0.2, 1], 300, rot=[0, 0, 90])])
cargo["Gabion"] = ("two wire baskets of stones, 350 kg each", [
    box("Basket%d" % (i + 1), [0, 0.4, z], [1.2, 0.8, 1.0], [0.5, 0.5, 0.47, 1], 350)
    for i, z in enumerate([0.6, -0.6])])
cargo["Plywood"] = ("a stack of plywood sheets on battens, 180 kg", [
    box("Stack", [0, 0.3, 0], [1.25, 0.6, 2.45], [0.8, 0.66, 0.45, 1], 180)])
cargo["Tjabo"] = ("three strapped machine crates, 110 kg each", [
    box("Crate%d" % (i + 1), [0, 0.45, z], [1.2, 0.9, 1.0], [0.35, 0.45, 0.35, 1], 110)
    for i, z in enumerate([1.1, 0, -1.1])])
cargo["WoodBeam"] = ("four squared timber beams, 70 kg each", [
    box("Beam%d" % (i + 1), [x, 0.13 + 0.26 * lvl, 0], [0.25, 0.25, 3.4], [0.6, 0.45, 0.28, 1], 70)
    for i, (x, lvl) in enumerate([(-0.3, 0), (0.3, 0), (-0.3, 1), (0.3, 1)])])
cargo["WoodLogsTwo"] = ("five thin birch logs, 50 kg each", [
    log("Log%d" % (i + 1), [x, 0.15 + 0.27 * lvl, 0], 0.15, 3.2, [0.85, 0.82, 0.75, 1], 50)
    for i, (x, lvl) in enumerate([(-0.66, 0), (-0.33, 0), (0, 0), (0.33, 0), (0.66, 0)])])
cargo["WoodLumber"] = ("two packs of sawn planks, 150 kg each", [
    box("Pack%d" % (i + 1), [x, 0.25, 0], [0.75, 0.5, 3.4], [0.78, 0.6, 0.38, 1], 150)
    for i, x in enumerate([-0.4, 0.4])])
cargo["WoodLumber2"] = ("three packs of short boards, 90 kg each", [
    box("Pack%d" % (i + 1), [0, 0.22 + 0.44 * lvl, z], [1.3, 0.42, 1.1], [0.7, 0.52, 0.32, 1], 90)
    for i, (z, lvl) in enumerate([(0.6, 0), (-0.6, 0), (0, 1)])])

for nm, (what, pieces) in cargo.items():
    hdr = ("// Cargo \"%s\": %s. Each piece is a rigid body tagged \"Cargo\" on the layer \"Cargo\";\n"
           "// the origin is the middle of the load's footprint, on the surface it rests on.\n") % (nm, what)
    dump(os.path.join(ROOT, 'resources/Cargo/%s.json' % nm), hdr, {"objects": [{"name": nm, "children": pieces}]})

# ---------------------------------------------------------------- trailer

dark = [0.1, 0.1, 0.1, 1]
steel = [0.32, 0.34, 0.36, 1]
paint = [0.85, 0.62, 0.12, 1]
tw = []
tm = []
# The tandem axle sits 0.9 m behind the centre of mass, so the drawbar carries
# some of the weight and the trailer does not sway.
_tz = [-0.3, -1.5]
TRAILER_SIDE = dict(zip(FRICTION_KEYS, [0.25, 1, 0.6, 0.9, 1.5]))
for s, x, z in [("FL", -0.85, _tz[0]), ("FR", 0.85, _tz[0]), ("RL", -0.85, _tz[1]), ("RR", 0.85, _tz[1])]:
    tw.append({"name": "Wheel" + s, "layer": "Trailer", "position": [x, 0.6, z], "components": [{
        "type": "WheelCollider", "radius": 0.4, "suspensionDistance": 0.25,
        "suspensionSpring": {"spring": 30000, "damper": 3500, "targetPosition": 0.5}, "mass": 20, "forceAppPointDistance": 0.2,
        "sidewaysFriction": TRAILER_SIDE}]})
    tm.append({"name": "Wheel" + s + "Model", "position": [x, 0.42, z],
               "components": [{"type": "WheelModelFollower", "wheelCollider": "Trailer1/Wheels/Wheel" + s}], "children": [
        vis("Tyre", "Cylinder", [0, 0, 0], [0.8, 0.14, 0.8], dark, rot=[0, 0, 90]),
        vis("Rim", "Cylinder", [0, 0, 0], [0.44, 0.15, 0.44], [0.7, 0.7, 0.68, 1], rot=[0, 0, 90])]})
cargo_slots = []
for nm in cargo:
    cargo_slots.append({"template": "Cargo/" + nm, "active": False, "position": [0, 1.0, 0]})
trailer = {
    "name": "Trailer1", "layer": "Trailer",
    "components": [
        {"type": "Rigidbody", "mass": 800, "drag": 0.05, "angularDrag": 0.05, "isKinematic": True, "interpolation": "Interpolate",
         "automaticCenterOfMass": False, "centerOfMass": [0, 0.7, 0]},
        {"type": "BoxCollider", "size": [1.9, 0.3, 4.0], "center": [0, 0.85, 0]},
        {"type": "BoxCollider", "size": [0.16, 0.16, 1.0], "center": [0, 0.65, 2.4]},
        {"type": "BoxCollider", "size": [0.08, 0.45, 4.0], "center": [-0.91, 1.22, 0]},
        {"type": "BoxCollider", "size": [0.08, 0.45, 4.0], "center": [0.91, 1.22, 0]},
        {"type": "BoxCollider", "size": [1.9, 0.7, 0.08], "center": [0, 1.35, 1.96]},
        {"type": "BoxCollider", "size": [1.9, 0.35, 0.08], "center": [0, 1.17, -1.96]},
        {"type": "ConfigurableJoint", "anchor": [0, 0.6, 2.9], "axis": [0, 1, 0], "secondaryAxis": [1, 0, 0],
         "xMotion": "Locked", "yMotion": "Locked", "zMotion": "Locked",
         "angularXMotion": "Free", "angularYMotion": "Limited", "angularZMotion": "Limited",
         "lowAngularXLimit": -80, "highAngularXLimit": 80, "angularYLimit": 25, "angularZLimit": 15}],
    "children": [
        {"name": "Model", "children": [
            vis("Bed", "Box", [0, 0.85, 0], [1.9, 0.3, 4.0], paint),
            vis("Chassis", "Box", [0, 0.62, 0], [0.9, 0.18, 4.2], steel),
            vis("Drawbar", "Box", [0, 0.65, 2.4], [0.16, 0.16, 1.0], steel),
            vis("Coupler", "Sphere", [0, 0.62, 2.9], [0.2, 0.2, 0.2], dark),
            vis("SideLeft", "Box", [-0.91, 1.22, 0], [0.08, 0.45, 4.0], paint),
            vis("SideRight", "Box", [0.91, 1.22, 0], [0.08, 0.45, 4.0], paint),
            vis("Headboard", "Box", [0, 1.35, 1.96], [1.9, 0.7, 0.08], paint),
            vis("Tailgate", "Box", [0, 1.17, -1.96], [1.9, 0.35, 0.08], paint),
            vis("MudguardLeft", "Box", [-1.0, 0.9, -0.9], [0.3, 0.05, 2.3], dark),
            vis("MudguardRight", "Box", [1.0, 0.9, -0.9], [0.3, 0.05, 2.3], dark),
            vis("TailLightLeft", "Box", [-0.8, 0.8, -2.01], [0.2, 0.12, 0.03], [0.6, 0.05, 0.05, 1]),
            vis("TailLightRight", "Box", [0.8, 0.8, -2.01], [0.2, 0.12, 0.03], [0.6, 0.05, 0.05, 1])]},
        {"name": "Wheels", "children": tw},
        {"name": "WheelModels", "children": tm},
        {"name": "COM", "position": [0, 0.7, 0]},
        {"name": "HitchVolume", "layer": "Trailer", "position": [0, 0.65, 2.95], "scale": [0.7, 0.7, 0.7],
         "components": [{"type": "BoxCollider", "isTrigger": True},
                        mr("Box", [1.0, 0.85, 0.1, 0.45], Transparent=True, Unlit=True, CastShadows=False)]},
        {"name": "PointerArrowAndLines", "position": [0, 4.2, 0], "children": [
            vis("ArrowShaft", "Box", [0, 0.6, 0], [0.25, 1.1, 0.25], [1.0, 0.8, 0.1, 1], Unlit=True, CastShadows=False),
            vis("ArrowHead", "Box", [0, 0, 0], [0.6, 0.6, 0.6], [1.0, 0.8, 0.1, 1], rot=[45, 0, 45], Unlit=True, CastShadows=False),
            vis("GuideLine", "Box", [0, -3.0, 4.6], [0.08, 0.02, 3.0], [1.0, 0.8, 0.1, 1], Unlit=True, CastShadows=False)]},
        {"name": "CargoItems", "children": cargo_slots},
        {"name": "CargoSelectionCamera", "active": False, "position": [4.5, 4.0, -5.0], "rotation": [28, -40, 0],
         "components": [{"type": "Camera", "FieldOfView": 45, "Depth": 1}]}]}
hdr = ("// Trailer 1: a two-axle flatbed of 800 kg with a ball hitch.\n"
       "// Origin at ground level under the bed, +z towards the hitch. It waits kinematic; the\n"
       "// ConfigurableJoint carries the hitch's authored motions (linear locked, yaw free, pitch\n"
       "// and roll limited) for when it is connected to a jeep's rigid body. Names the game uses:\n"
       "//   Wheels/Wheel{FL,FR,RL,RR} (x < 0 left) and WheelModels/Wheel{FL,FR,RL,RR}Model (each\n"
       "//   moved with its wheel by a WheelModelFollower),\n"
       "//   COM (centre-of-mass marker), HitchVolume (trigger at the hitch, with a visible box),\n"
       "//   PointerArrowAndLines (guide arrow), CargoItems/<cargo kind> (inactive, one per kind),\n"
       "//   CargoSelectionCamera (off). Hitched, its origin sits at the jeep's TrailersPos/Trailer1.\n")
dump(os.path.join(ROOT, 'resources/Trailers/Trailer1.json'), hdr, {"objects": [trailer]})
print("ok")

# ---------------------------------------------------------------- environment
import subprocess


def heights(points):
    args = [GEN, '--sample']
    for x, z in points:
        args += [str(x), str(z)]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout.split('\n')
    return [float(l.split()[2]) for l in out if l.strip()]


trees = [(-60, 40), (-58, 52), (-70, 30), (60, -20), (66, -8), (-20, 120), (-25, 132), (30, -140), (40, -128),
         (-60, -150), (20, 160), (-100, 20), (-110, -20), (60, -120), (-75, -40), (50, -40), (-130, 60), (90, -40),
         (-15, -60), (25, -100), (-55, 100), (70, 140), (-100, -100), (100, 20)]
th = heights(trees)
tree_nodes = []
for i, ((x, z), y) in enumerate(zip(trees, th)):
    s = 0.8 + 0.4 * ((i * 37) % 10) / 10.0
    kind = i % 3
    crown = [[0.16, 0.32, 0.13, 1], [0.22, 0.38, 0.15, 1], [0.12, 0.27, 0.12, 1]][kind]
    kids = [vis("Trunk", "Cylinder", [0, 1.6 * s, 0], [0.45 * s, 1.8 * s, 0.45 * s], [0.33, 0.23, 0.14, 1])]
    if kind == 2:  # conifer: stacked cones of boxes would be crude; use two tall spheres
        kids += [vis("Crown", "Sphere", [0, 4.2 * s, 0], [2.4 * s, 4.5 * s, 2.4 * s], crown),
                 vis("Top", "Sphere", [0, 6.4 * s, 0], [1.3 * s, 2.2 * s, 1.3 * s], crown)]
    else:
        kids += [vis("Crown", "Sphere", [0, 4.4 * s, 0], [3.6 * s, 3.2 * s, 3.6 * s], crown),
                 vis("Crown2", "Sphere", [0.8 * s, 3.9 * s, 0.5 * s], [2.4 * s, 2.2 * s, 2.4 * s], crown)]
    tree_nodes.append({"name": "Tree%d" % (i + 1), "layer": "Obstacles", "position": [x, y - 0.3, z],
                       "components": [{"type": "CapsuleCollider", "radius": 0.3 * s, "height": 6 * s, "center": [0, 3 * s, 0]}],
                       "children": kids})

rocks = [(20, -60, 1.4), (16, -45, 0.9), (-20, 30, 1.8), (24, 22, 1.1), (15, 108, 2.2), (22, 112, 1.2), (-52, -70, 1.6),
         (64, -86, 1.3), (-16, -120, 0.8), (-48, 150, 2.0), (36, -10, 0.9), (-110, -64, 1.5)]
rh = heights([(x, z) for x, z, _ in rocks])
rock_nodes = []
for i, ((x, z, r), y) in enumerate(zip(rocks, rh)):
    col = [0.46 + 0.04 * (i % 3), 0.44 + 0.03 * (i % 2), 0.4, 1]
    rock_nodes.append({"name": "Rock%d" % (i + 1), "layer": "Obstacles", "position": [x, y + 0.25 * r, z],
                       "rotation": [0, (i * 47) % 360, 0],
                       "components": [{"type": "SphereCollider", "radius": 0.45 * r},
                                      mr("Sphere", col)],
                       "scale": [1, 1, 1],
                       "children": [vis("Lump", "Sphere", [0.3 * r, -0.1 * r, 0.2 * r], [1.1 * r, 0.7 * r, 0.9 * r], col)]})
    # The parent mesh is drawn at scale 1 (0.5 radius) inside the collider; the lump gives the shape.
    rock_nodes[-1]["components"][1] = mr("Sphere", col)
    rock_nodes[-1]["children"].append(vis("Body", "Sphere", [0, 0, 0], [0.95 * r, 0.8 * r, 1.05 * r], col))
    del rock_nodes[-1]["components"][1]

logs = [(-16, 10, 90, 4.0), (14, -30, 20, 3.5), (-60, -92, 70, 5.0)]
lh = heights([(x, z) for x, z, _, _ in logs])
log_nodes = []
for i, ((x, z, yaw, length), y) in enumerate(zip(logs, lh)):
    log_nodes.append({"name": "Log%d" % (i + 1), "layer": "Obstacles", "position": [x, y + 0.3, z], "rotation": [0, yaw, 90],
                      "scale": [0.6, length / 2, 0.6],
                      "components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 2.0, "direction": 1},
                                     mr("Capsule", [0.4, 0.28, 0.17, 1])]})

blocks = []
for i in range(4):
    blocks.append({"name": "Block%d" % (i + 1), "layer": "Obstacles", "position": [148, 18.5, [60, 68, 82, 90][i]],
                   "scale": [1.2, 1.0, 3.0],
                   "components": [{"type": "BoxCollider"}, mr("Box", [0.62, 0.62, 0.6, 1])]})
# Plateau edge blocks and a barrier at the far end of the runway.
for i in range(5):
    blocks.append({"name": "Barrier%d" % (i + 1), "layer": "Obstacles", "position": [-8 + 4 * i, 0.5, 206],
                   "scale": [3.6, 1.0, 0.8],
                   "components": [{"type": "BoxCollider"}, mr("Box", [0.85, 0.78, 0.6, 1] if i % 2 else [0.75, 0.2, 0.12, 1])]})

props = [
    {"template": "Cargo/WoodenCrate", "name": "PropCrates", "position": [-17, 0.0, -165], "rotation": [0, 20, 0]},
    {"template": "Cargo/OilBarrel", "name": "PropBarrels", "position": [16, 0.0, -150], "rotation": [0, -10, 0]},
    {"template": "Cargo/SquareBale", "name": "PropBales", "position": [-16, 0.0, 60], "rotation": [0, 5, 0]},
]
ph = heights([(p['position'][0], p['position'][2]) for p in props])
for p, y in zip(props, ph):
    p['position'][1] = round(y + 0.02, 3)

sh = heights([(0, -195), (24, -180), (5, 75), (-34, -185), (45, -70), (-90, -60)])
env = {
    "name": "Environment",
    "children": [
        {"template": "GamePlay/Environment/Terrain"},
        {"name": "Markers", "children": [
            {"name": "SpawnPoint", "position": [0, sh[0], -195]},
            {"name": "TrailerPoint", "position": [24, sh[1], -180]},
            {"name": "SlopeFoot", "position": [5, sh[2], 75], "rotation": [0, 90, 0]},
            {"name": "BumpyStart", "position": [-34, sh[3], -185]},
            {"name": "MudPoint", "position": [45, sh[4], -70]},
            {"name": "WaterPoint", "position": [-90, sh[5], -60]}]},
        {"name": "MudPatch", "tag": "MudPatch", "layer": "Triggers", "position": [45, 0, -70],
         "components": [{"type": "BoxCollider", "isTrigger": True, "size": [24, 3, 24], "center": [0, 0.5, 0]}]},
        {"name": "WaterPatch", "tag": "water", "layer": "Water", "position": [-90, 0, -60],
         "components": [{"type": "BoxCollider", "isTrigger": True, "size": [24, 3, 24], "center": [0, 0.2, 0]}],
         "children": [vis("WaterSurface", "Cylinder", [0, -0.3, 0], [26, 0.01, 26], [0.2, 0.36, 0.46, 0.72],
                          Transparent=True, CastShadows=False)]},
        {"name": "Obstacles", "children": rock_nodes + log_nodes + blocks},
        {"name": "Props", "children": props},
        {"name": "Trees", "children": tree_nodes}]}
hdr = ("// The driving environment: the generated terrain (tools/gen-terrain), a flat runway along z,\n"
       "// a bumpy lane west of it, a 20 % ramp rising east at z 55..95, a mud patch (trigger tagged\n"
       "// \"MudPatch\", layer Triggers) and a pond (trigger tagged \"water\", layer Water), rocks, logs,\n"
       "// barriers, loose cargo and trees. Markers name the places the test drive and the tests start from.\n")
dump(os.path.join(ROOT, 'resources/GamePlay/Environment.json'), hdr, {"objects": [env]})
print("env ok")
