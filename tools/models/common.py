# Shared helpers of the model scripts (run inside Blender: blender -b --python SCRIPT -- OUTDIR).
#
# Everything is written in the game's own axes: x to the model's right, y up,
# z forward, metres. vb() turns such a point into Blender's axes so that the
# glTF exporter (+y up) and the game's loader (which mirrors x) bring it back
# unchanged. A model is a tree of Node objects; each node becomes one Blender
# object (an empty without geometry) whose parts are merged into one mesh
# with a material slot per colour, so one node draws with few calls.
import math
import os
import sys

import bmesh
import bpy
from mathutils import Matrix, Quaternion, Vector

P = Matrix(((-1, 0, 0), (0, 0, -1), (0, 1, 0)))
P4 = P.to_4x4()


def vb(v):
    return P @ Vector(v)


def euler(rot):
    """Rotation matrix of game Euler degrees (applied z, then x, then y)."""
    if not rot:
        return Matrix.Identity(3)
    x, y, z = (math.radians(a) for a in rot)
    return Matrix.Rotation(y, 3, 'Y') @ Matrix.Rotation(x, 3, 'X') @ Matrix.Rotation(z, 3, 'Z')


def out_dir():
    argv = sys.argv[sys.argv.index('--') + 1:] if '--' in sys.argv else []
    return argv[0] if argv else os.path.join(os.path.dirname(__file__), '..', '..', 'content', 'models')


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    _mats.clear()


_mats = {}


def mat(name, color, emission=None, strength=1.0, rough=0.7, metal=0.0, alpha=1.0, double=False):
    """A material by name (made once per file): base colour, optional glow, transparency."""
    if name in _mats:
        return _mats[name]
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    b = m.node_tree.nodes['Principled BSDF']
    b.inputs['Base Color'].default_value = (color[0], color[1], color[2], 1.0)
    b.inputs['Roughness'].default_value = rough
    b.inputs['Metallic'].default_value = metal
    if emission:
        b.inputs['Emission'].default_value = (emission[0], emission[1], emission[2], 1.0)
        b.inputs['Emission Strength'].default_value = strength
    if alpha < 1.0:
        b.inputs['Alpha'].default_value = alpha
        m.blend_method = 'BLEND'
    m.use_backface_culling = not double
    _mats[name] = m
    return m


class Node:
    """A named node: position and rotation (game Euler degrees) in its parent, parts in its own frame."""

    def __init__(self, name, pos=(0, 0, 0), rot=None, parent=None):
        self.name, self.pos, self.rot, self.parent = name, pos, rot, parent
        self.children = []
        self.bm = None
        self.mats = []
        if parent:
            parent.children.append(self)

    def child(self, name, pos=(0, 0, 0), rot=None):
        return Node(name, pos, rot, self)

    # -- geometry -------------------------------------------------------
    def _slot(self, m):
        if m not in self.mats:
            self.mats.append(m)
        return self.mats.index(m)

    def _merge(self, t, m, R, at, smooth):
        """Places the part built in t around the origin and adds it to this node's mesh."""
        M = P4 @ Matrix.Translation(Vector(at)) @ R.to_4x4()
        bmesh.ops.transform(t, matrix=M, verts=t.verts)
        # P mirrors, which turns faces inside out: turn them back.
        bmesh.ops.reverse_faces(t, faces=t.faces)
        i = self._slot(m)
        for f in t.faces:
            f.material_index = i
            f.smooth = smooth
        if self.bm is None:
            self.bm = bmesh.new()
            self.bm.loops.layers.uv.new('UVMap')
        tmp = bpy.data.meshes.new('tmp')
        t.to_mesh(tmp)
        t.free()
        self.bm.from_mesh(tmp)
        bpy.data.meshes.remove(tmp)

    @staticmethod
    def _new():
        t = bmesh.new()
        t.loops.layers.uv.new('UVMap')
        return t

    def box(self, at, size, m, bevel=0.0, rot=None):
        t = self._new()
        bmesh.ops.create_cube(t, size=1.0, calc_uvs=True)
        bmesh.ops.scale(t, vec=Vector(size), verts=t.verts)
        if bevel > 0:
            bmesh.ops.bevel(t, geom=list(t.edges), offset=min(bevel, min(size) * 0.45), segments=2,
                            affect='EDGES', profile=0.5)
        self._merge(t, m, euler(rot), at, smooth=bevel > 0)

    def cyl(self, at, radius, length, m, axis='y', seg=20, radius2=None, rot=None, bevel=0.0, caps=True):
        """A cylinder (or a cone with radius2) along the axis, centred on at."""
        t = self._new()
        bmesh.ops.create_cone(t, cap_ends=caps, cap_tris=False, segments=seg, radius1=radius,
                              radius2=radius if radius2 is None else radius2, depth=length, calc_uvs=True)
        if bevel > 0:
            rims = [e for e in t.edges if _rim_edge(e)]
            bmesh.ops.bevel(t, geom=rims, offset=bevel, segments=3, affect='EDGES', profile=0.5)
        # create_cone builds along Blender z: turn its axis to the wanted game axis.
        to_axis = {'y': Matrix.Rotation(math.radians(-90), 3, 'X'),
                   'x': Matrix.Rotation(math.radians(90), 3, 'Y'),
                   'z': Matrix.Identity(3)}[axis]
        self._merge(t, m, euler(rot) @ to_axis, at, smooth=True)

    def sphere(self, at, radius, m, seg=16, rings=10, scale=(1, 1, 1), rot=None, smooth=True):
        t = self._new()
        bmesh.ops.create_uvsphere(t, u_segments=seg, v_segments=rings, radius=radius, calc_uvs=True)
        bmesh.ops.scale(t, vec=Vector(scale), verts=t.verts)
        self._merge(t, m, euler(rot), at, smooth=smooth)

    def ico(self, at, radius, m, subdiv=1, scale=(1, 1, 1), rot=None, jitter=0.0, seed=1, smooth=False):
        """A faceted lump (rocks, tree crowns): an icosphere, optionally with its points pushed about."""
        t = self._new()
        bmesh.ops.create_icosphere(t, subdivisions=subdiv, radius=radius, calc_uvs=True)
        if jitter > 0:
            k = seed * 7919
            for v in t.verts:
                k = (k * 1103515245 + 12345) & 0x7fffffff
                v.co *= 1.0 + jitter * ((k / 0x7fffffff) - 0.5) * 2
        bmesh.ops.scale(t, vec=Vector(scale), verts=t.verts)
        self._merge(t, m, euler(rot), at, smooth=smooth)

    def poly(self, points, faces, m, at=(0, 0, 0), rot=None, smooth=False):
        """Free geometry in this node's frame: faces are index lists ordered so that
        cross(b - a, c - a) points out of the front (the game's rule)."""
        t = self._new()
        vs = [t.verts.new(Vector(p)) for p in points]
        for f in faces:
            t.faces.new([vs[i] for i in f])
        self._merge(t, m, euler(rot), at, smooth)

    def prism(self, outline, depth, m, at=(0, 0, 0), rot=None):
        """An outline in x/y pushed out along z by depth, centred (either winding)."""
        n = len(outline)
        a = sum(outline[i][0] * outline[(i + 1) % n][1] - outline[(i + 1) % n][0] * outline[i][1] for i in range(n))
        if a < 0:
            outline = outline[::-1]
        pts = [(x, y, -depth / 2) for x, y in outline] + [(x, y, depth / 2) for x, y in outline]
        faces = [list(range(n))[::-1], list(range(n, 2 * n))]
        for i in range(n):
            j = (i + 1) % n
            faces.append([i, j, n + j, n + i])
        self.poly(pts, faces, m, at, rot)

    # -- building ---------------------------------------------------------
    def build(self, parent_obj=None):
        if self.bm is not None:
            me = bpy.data.meshes.new(self.name)
            self.bm.to_mesh(me)
            self.bm.free()
            for m in self.mats:
                me.materials.append(m)
            me.use_auto_smooth = True
            me.auto_smooth_angle = math.radians(35)
            obj = bpy.data.objects.new(self.name, me)
        else:
            obj = bpy.data.objects.new(self.name, None)
            obj.empty_display_size = 0.2
        bpy.context.scene.collection.objects.link(obj)
        if obj.name != self.name:
            raise RuntimeError('node name used twice: ' + self.name)
        obj.parent = parent_obj
        obj.location = vb(self.pos)
        obj.rotation_mode = 'QUATERNION'
        obj.rotation_quaternion = (P @ euler(self.rot) @ P.inverted()).to_quaternion()
        for c in self.children:
            c.build(obj)
        return obj


def _rim_edge(e):
    # Edges round the cap rims of a cone/cylinder made at the origin (|z| = half depth, both ends on it).
    a, b = e.verts
    return abs(a.co.z - b.co.z) < 1e-6 and abs(a.co.z) > 1e-6 and (a.co.xy.length > 1e-6 and b.co.xy.length > 1e-6)


def export(roots, path):
    """Builds the nodes and writes one .glb."""
    for r in roots:
        r.build()
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    bpy.ops.export_scene.gltf(filepath=path, export_format='GLB', export_yup=True, export_apply=False,
                              export_texcoords=True, export_normals=True, export_colors=True,
                              export_materials='EXPORT', export_cameras=False, export_lights=False,
                              export_extras=False, export_animations=False, export_skins=False,
                              export_morph=False)
    print('wrote', path)


# ------------------------------------------------------------------ shared parts

def wheel(node, radius, width, tyre, rim, hub=None, spokes=5, side=1):
    """A tyre with tread blocks, a rim and lug nuts, turning about x; side +1: outer face at +x."""
    hub = hub or rim
    node.cyl((0, 0, 0), radius * 0.93, width, tyre, axis='x', seg=28, bevel=radius * 0.06)
    # Tread blocks round the tyre.
    n = 18
    for k in range(n):
        a = 2 * math.pi * k / n
        node.box((0, math.sin(a) * radius * 0.96, math.cos(a) * radius * 0.96),
                 (width * 0.9, radius * 0.09, radius * 0.2), tyre, rot=(math.degrees(-a), 0, 0))
    node.cyl((side * (width * 0.5 - 0.01), 0, 0), radius * 0.6, 0.04, rim, axis='x', seg=24)
    node.cyl((side * (width * 0.5 + 0.01), 0, 0), radius * 0.25, 0.05, hub, axis='x', seg=16)
    for k in range(spokes):
        a = 2 * math.pi * k / spokes
        node.cyl((side * (width * 0.5 + 0.03), math.sin(a) * radius * 0.16, math.cos(a) * radius * 0.16),
                 radius * 0.035, 0.03, hub, axis='x', seg=6)
