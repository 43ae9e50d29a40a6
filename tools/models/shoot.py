# Offscreen pictures of models in the sun, for docs/models/ and for checking a model by eye:
#   python3 tools/models/shoot.py build/release/src/app/tumbleridge docs/models [NAME ...]
# Each shot is a small scene (ground, sun, sky, camera) written into a scratch content folder
# that links to the real one, rendered by the game with SDL_VIDEODRIVER=offscreen.
import json, math, os, shutil, subprocess, sys, tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))

# name: (model file under content/, look-at point, camera offset from it, extra objects)
SHOTS = {
    'jeep_short': ('models/jeep_short.glb', [0, 1.0, 0], [5.2, 2.4, 5.8]),
    'jeep_pickup': ('models/jeep_pickup.glb', [0, 1.0, 0], [5.6, 2.5, 6.4]),
    'jeep_wagon': ('models/jeep_wagon.glb', [0, 1.0, 0], [6.0, 2.6, 6.8]),
    'jeep_safari': ('models/jeep_safari.glb', [0, 1.2, 0], [5.8, 2.8, 6.4]),
    'jeep_military': ('models/jeep_military.glb', [0, 1.0, 0], [5.6, 2.5, 6.2]),
    'jeep_heavy': ('models/jeep_heavy.glb', [0, 1.2, 0], [6.6, 2.9, 7.2]),
    'trailer_small': ('models/trailer_small.glb', [0, 0.8, 0], [4.4, 2.6, 4.6]),
    'trailer_tandem': ('models/trailer_tandem.glb', [0, 0.9, 0], [5.4, 3.0, 5.6]),
    'trailer_lowloader': ('models/trailer_lowloader.glb', [0, 0.8, 0], [7.0, 3.4, 7.0]),
    'eagle': ('models/eagle.glb', [0, 0.45, 0], [1.5, 1.3, 2.3]),
    'farm': ('models/farm.glb', [0, 3, 0], [26, 12, 26]),
    'quarry': ('models/quarry.glb', [0, 3, 0], [26, 13, 28]),
    'sawmill': ('models/sawmill.glb', [0, 3, 0], [25, 12, 26]),
    'harbour': ('models/harbour.glb', [0, 4, 0], [30, 14, 30]),
    'village': ('models/village.glb', [0, 6, 0], [34, 16, 36]),
    'mine': ('models/mine.glb', [0, 4, 0], [28, 13, 28]),
    'fuel_station': ('models/fuel_station.glb', [0, 2, 0], [18, 8, 18]),
    'nature': ([('models/tree_broadleaf.glb', [-6, 0, -4], 0, 1.0), ('models/tree_pine.glb', [0, 0, -8], 30, 1.0),
                ('models/tree_birch.glb', [5, 0, -5], 0, 1.0), ('models/tree_broadleaf.glb', [9, 0, -11], 70, 0.8),
                ('models/rock_round.glb', [-3, 0, 2], 20, 1.6), ('models/rock_flat.glb', [2.5, 0, 3], 80, 1.3),
                ('models/fence.glb', [-5.5, 0, 5], 0, 1.0), ('models/fence.glb', [-2.5, 0, 5.5], 10, 1.0),
                ('models/signpost.glb', [5, 0, 3.5], -20, 1.0), ('models/log.glb', [0.5, 0, 6.5], 70, 0.5)],
               [0, 2, 0], [12, 6, 16]),
    # Cargo loads as the game spawns them (templates, on the ground).
    'cargo': ([('T:Cargo/' + k, [-4.5 + 3 * (i % 4), 0, -5 + 3.2 * (i // 4)], 0, 1.0) for i, k in enumerate(
        ['OilBarrel', 'WoodBarrel', 'Barriercylinder', 'GasCylinder', 'WoodenCrate', 'Apple', 'CargoBox', 'Bricks',
         'RoundBale', 'SquareBale', 'Rice', 'CableReel', 'WoodLogsOne', 'Gabion', 'Tjabo', 'MoneyPack'])],
              [0, 0.5, 0], [9, 9, 12]),
}


def scene(model, target, offset):
    cam = [target[i] + offset[i] for i in range(3)]
    d = [target[i] - cam[i] for i in range(3)]
    yaw = math.degrees(math.atan2(d[0], d[2]))
    pitch = -math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
    return {"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": cam, "rotation": [pitch, yaw, 0],
         "components": [{"type": "Camera", "FieldOfView": 40, "NearClipPlane": 0.1, "FarClipPlane": 600,
                         "ClearFlags": "Skybox"}]},
        {"name": "Sun", "rotation": [38, -120, 0],
         "components": [{"type": "Light", "Type": "Directional", "Intensity": 1.05, "Shadows": "Soft"}]},
        {"name": "Ground", "scale": [300, 1, 300],
         "components": [{"type": "MeshRenderer", "Mesh": "Plane", "Color": [0.46, 0.47, 0.36, 1]}]},
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [300, 1, 300]}]},
    ] + subjects(model)}


def subjects(model):
    if isinstance(model, str):
        return [{"name": "Subject", "model": model}]
    out = []
    for i, (m, pos, yaw, k) in enumerate(model):
        if m.startswith('T:'):
            out.append({"template": m[2:], "position": pos, "rotation": [0, yaw, 0]})
        else:
            out.append({"name": "Subject%d" % i, "position": pos, "rotation": [0, yaw, 0], "scale": [k, k, k], "model": m})
    return out


def main():
    exe, out = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or list(SHOTS)
    os.makedirs(out, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix='tr-shoot-')
    try:
        content = os.path.join(ROOT, 'content')
        for e in os.listdir(content):
            if e != 'scenes':
                os.symlink(os.path.join(content, e), os.path.join(tmp, e))
        os.makedirs(os.path.join(tmp, 'scenes'))
        for n in names:
            model, target, offset = SHOTS[n]
            with open(os.path.join(tmp, 'scenes', 'Shot.json'), 'w') as f:
                json.dump(scene(model, target, offset), f)
            png = os.path.join(out, n + '.png')
            env = dict(os.environ, SDL_VIDEODRIVER='offscreen')
            r = subprocess.run([exe, '--content-dir', tmp, '--data-dir', os.path.join(tmp, 'data'), '--start-scene', 'Shot',
                                '--size', '1280x720', '--screenshot', png, '--after', '0.5'],
                               env=env, capture_output=True, text=True, timeout=120)
            if r.returncode != 0 or not os.path.exists(png):
                print(r.stdout[-2000:], r.stderr[-2000:])
                raise SystemExit('shot %s failed' % n)
            print('wrote', png)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
