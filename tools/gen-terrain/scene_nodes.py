"""Scene-data helpers shared by the terrain folder's template generators."""


def mr(mesh, color, **kw):
    d = {"type": "MeshRenderer", "Mesh": mesh, "Color": color}
    d.update(kw)
    return d


def vis(name, mesh, pos, scale, color, rot=None, **kw):
    n = {"name": name, "position": pos, "scale": scale, "components": [mr(mesh, color, **kw)]}
    if rot:
        n["rotation"] = rot
    return n
