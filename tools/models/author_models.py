#!/usr/bin/env python3
"""Authoring script for the game's low-poly 3D content.

Writes, under content/:
  models/world/**      road surfaces, verges, markings, barriers, props, scenery (Mesh assets)
  models/traffic/**    traffic-vehicle meshes
  models/vehicles/**   the bikes' meshes and their race and garage templates
  models/race/**       start gate, finish, checkpoint and coin templates and meshes
  models/rider/**      the rider
  materials/**         the materials these meshes draw with
  catalog/models.json  catalog entries for all of the above and for content/generated/**
and dresses the road-piece and traffic templates of content/world/** in place: every object and
component already there is kept; mesh components and child objects are added (children this
script added earlier are replaced, so running it again gives the same files).

The textures, lightmaps, LUTs and sky assets in content/generated/** come from the C++ baker in
tools/bake (run by the build when they are missing); the cross-section of each environment
that baker uses (verge width, barrier and building rows) matches ENV below.

Run from anywhere: python3 tools/models/author_models.py. Standard library only; the output is
deterministic (seeded random numbers).
"""
import hashlib
import json
import math
import os
import random

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CONTENT = os.path.join(ROOT, "content")

ENVS = ["city", "suburbs", "coast", "desert", "mountain"]
TIMES = ["morning", "noon", "sunset", "night"]
LENGTHS = [100, 150, 200, 250]
ROAD_HALF = 7.2          # asphalt from -7.2 to 7.2 (4 lanes of 2.85 m plus shoulders)
LANE = 2.85
CHUNK = 50.0             # props and barriers come in 50 m chunks (culled one by one)

# Per environment: verge width (the "Sidewalks" strip beyond the asphalt), its height, and
# colours. Keep in step with tools/bake/bake.cpp.
ENV = {
    "city": dict(verge=4.0, kerb=0.15, asphalt="#5C5E63", verge_col="#B4B0A8", ground="#6E6E72"),
    "suburbs": dict(verge=3.0, kerb=0.12, asphalt="#66676B", verge_col="#BDBAB2", ground="#5C9445"),
    "coast": dict(verge=2.5, kerb=0.0, asphalt="#606166", verge_col="#C8B890", ground="#6E9A4A"),
    "desert": dict(verge=2.5, kerb=0.0, asphalt="#5C5855", verge_col="#BE9C6C", ground="#C29866"),
    "mountain": dict(verge=2.0, kerb=0.0, asphalt="#57595E", verge_col="#8C8880", ground="#5E7F45"),
}

catalog = []


def guid(address):
    return hashlib.md5(("lanesplit:" + address).encode()).hexdigest()


def add_entry(address, type_, file):
    catalog.append({"address": address, "guid": guid(address), "type": type_, "file": file})


def write_json(rel, doc, compact=False):
    path = os.path.join(CONTENT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        if compact:
            json.dump(doc, f, separators=(",", ":"))
        else:
            json.dump(doc, f, indent=2)
        f.write("\n")


def r3(v):
    return [round(float(x), 4) for x in v]


def P(prim, pos, scale, color, rot=None):
    p = {"primitive": prim, "position": r3(pos), "scale": r3(scale), "color": color}
    if rot and any(rot):
        p["rotation"] = r3(rot)
    return p


def mesh(address, rel, parts):
    write_json("models/" + rel + ".json", {"parts": parts}, compact=True)
    add_entry(address, "Mesh", "models/" + rel + ".json")
    return address


def raw_mesh(address, rel, m):
    write_json("models/" + rel + ".json", m, compact=True)
    add_entry(address, "Mesh", "models/" + rel + ".json")
    return address


def material(address, rel, fields):
    write_json("materials/" + rel + ".json", {"type": "Material", "fields": fields})
    add_entry(address, "Material", "materials/" + rel + ".json")
    return address


def hexc(h, k=1.0):
    h = h.lstrip("#")
    r, g, b = (int(h[i:i + 2], 16) for i in (0, 2, 4))
    return "#%02X%02X%02X" % tuple(max(0, min(255, int(c * k))) for c in (r, g, b))


def mix(a, b, t):
    a, b = a.lstrip("#"), b.lstrip("#")
    ca = [int(a[i:i + 2], 16) for i in (0, 2, 4)]
    cb = [int(b[i:i + 2], 16) for i in (0, 2, 4)]
    return "#%02X%02X%02X" % tuple(int(x + (y - x) * t) for x, y in zip(ca, cb))


def renderer(mesh_address, material_address, extra=None):
    comps = [{"type": "MeshFilter", "fields": {"mesh": mesh_address}},
             {"type": "MeshRenderer", "fields": {"material": material_address}}]
    if extra:
        comps[1]["fields"].update(extra)
    return comps


# ----------------------------------------------------------------------------------------------
# Materials
# ----------------------------------------------------------------------------------------------
M = {}


def make_materials():
    M["vertex"] = material("material/world/vertex", "world/vertex", {"shader": "Lit", "color": "#FFFFFF"})
    M["vertex_gloss"] = material("material/world/vertex_glossy", "world/vertex_glossy",
                                 {"shader": "Lit", "color": "#FFFFFF", "floats": {"_Glossiness": 0.35}})
    M["marking"] = material("material/world/marking", "world/marking", {"shader": "Lit", "color": "#F2F2EE"})
    M["lamp"] = material("material/world/lamp", "world/lamp",
                         {"shader": "Emissive", "color": "#FFF1C8", "emission": "#FFD58A"})
    M["window_glow"] = material("material/world/window_glow", "world/window_glow",
                                {"shader": "Emissive", "color": "#2A3442", "emission": "#4A3C22"})
    M["sea"] = material("material/world/sea", "world/sea",
                        {"shader": "Lit", "color": "#FFFFFF", "floats": {"_Glossiness": 0.7}})
    for env in ENVS:
        e = ENV[env]
        M[env + "/asphalt"] = material("material/world/%s/asphalt" % env, "world/%s/asphalt" % env,
                                       {"shader": "Lit", "color": e["asphalt"], "mainTexture": "texture/asphalt",
                                        "floats": {"_Glossiness": 0.08}})
        M[env + "/verge"] = material("material/world/%s/verge" % env, "world/%s/verge" % env,
                                     {"shader": "Lit", "color": e["verge_col"], "mainTexture": "texture/paving"
                                      if env in ("city", "suburbs") else "texture/gravel"})
    # Vehicles.
    M["paint"] = material("material/vehicle/paint", "vehicle/paint",
                          {"shader": "Lit", "color": "#FFFFFF", "floats": {"_Glossiness": 0.45}})
    M["glass"] = material("material/vehicle/glass", "vehicle/glass",
                          {"shader": "Lit", "color": "#1E2833", "floats": {"_Glossiness": 0.9}})
    M["headlight"] = material("material/vehicle/headlight", "vehicle/headlight",
                              {"shader": "Emissive", "color": "#FFFFFF", "emission": "#BFBBAA"})
    M["taillight"] = material("material/vehicle/taillight", "vehicle/taillight",
                              {"shader": "Emissive", "color": "#A01010", "emission": "#A0140F"})
    M["blinker"] = material("material/vehicle/blinker", "vehicle/blinker",
                            {"shader": "Emissive", "color": "#FFA020", "emission": "#FF9A10"})
    M["shadow"] = material("material/vehicle/blob_shadow", "vehicle/blob_shadow",
                           {"shader": "UnlitTransparent", "color": "#000000A0", "mainTexture": "texture/blob_shadow"})
    M["spark"] = material("material/fx/spark", "fx/spark",
                          {"shader": "UnlitTransparent", "color": "#FFC060", "floats": {"_Additive": 1}})
    # Race markers.
    M["marker_glow"] = material("material/race/marker_glow", "race/marker_glow",
                                {"shader": "Emissive", "color": "#FFFFFF", "emission": "#3A3A3A"})
    M["coin"] = material("material/race/coin", "race/coin",
                         {"shader": "Emissive", "color": "#FFD23F", "emission": "#5A3C00",
                          "floats": {"_Glossiness": 0.6}})


# ----------------------------------------------------------------------------------------------
# Road: surfaces, verges, markings
# ----------------------------------------------------------------------------------------------
def road_surface(L):
    """Asphalt from -7.2 to 7.2 along +z; uv in metres / 4, uv2 spans the piece (0..1 both ways)."""
    xs = [-7.2, -5.7, -2.85, 0.0, 2.85, 5.7, 7.2]
    zs = [0.0 + i * 25.0 for i in range(int(L / 25) + 1)]
    pos, nor, col, uv, uv2, idx = [], [], [], [], [], []
    for j, z in enumerate(zs):
        for i, x in enumerate(xs):
            pos += [x, 0.0, z]
            nor += [0, 1, 0]
            shoulder = abs(x) > 5.7 - 1e-3 and abs(x) > 6.0
            c = 0.9 if shoulder else 1.0
            col += [c, c, c, 1]
            uv += [round(x / 4.0, 4), round(z / 4.0, 4)]
            uv2 += [round((x + ROAD_HALF) / (2 * ROAD_HALF), 5), round(z / L, 5)]
    n = len(xs)
    for j in range(len(zs) - 1):
        for i in range(n - 1):
            a, b, c, d = j * n + i, (j + 1) * n + i, j * n + i + 1, (j + 1) * n + i + 1
            idx += [a, b, c, b, d, c]
    return {"positions": pos, "normals": nor, "colors": col, "uv": uv, "uv2": uv2, "indices": idx}


def verge_surface(env, L):
    """Both verges (sidewalks) with their kerb faces; uv2.x 0..0.5 left (outer to inner), 0.5..1 right."""
    e = ENV[env]
    W, h = e["verge"], e["kerb"]
    pos, nor, uv, uv2, idx = [], [], [], [], []

    def quad(p0, p1, p2, p3, n, u2):
        # p0..p3 around the quad; u2 the lightmap u of each corner
        base = len(pos) // 3
        for p, u in zip((p0, p1, p2, p3), u2):
            pos.extend(r3(p))
            nor.extend(n)
            uv.extend([round(p[0] / 2.0 + p[1], 4), round(p[2] / 2.0, 4)])
            uv2.extend([round(u, 5), round(p[2] / L, 5)])
        # Two triangles, wound so that cross(b - a, c - a) points along n.
        a, b, c, d = base, base + 1, base + 2, base + 3
        ax = [pos[a * 3 + k] for k in range(3)]
        bx = [pos[b * 3 + k] for k in range(3)]
        cx = [pos[c * 3 + k] for k in range(3)]
        u = [bx[k] - ax[k] for k in range(3)]
        v = [cx[k] - ax[k] for k in range(3)]
        cr = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        if sum(cr[k] * n[k] for k in range(3)) >= 0:
            idx.extend([a, b, c, a, c, d])
        else:
            idx.extend([a, c, b, a, d, c])

    for side in (-1, 1):
        xi, xo = side * ROAD_HALF, side * (ROAD_HALF + W)
        ui = 0.5
        uo = 0.0 if side < 0 else 1.0
        for z0 in range(0, L, 50):
            z1 = z0 + 50
            quad([xi, h, z0], [xi, h, z1], [xo, h, z1], [xo, h, z0], [0, 1, 0], [ui, ui, uo, uo])
            if h > 0:
                quad([xi, 0, z0], [xi, 0, z1], [xi, h, z1], [xi, h, z0], [-side, 0, 0], [ui] * 4)
    return {"positions": pos, "normals": nor, "uv": uv, "uv2": uv2, "indices": idx}


def markings(L, two_way):
    parts = []
    white, yellow = "#F4F4F0", "#F2C230"
    for side in (-1, 1):
        parts.append(P("Cube", [side * 5.62, 0.006, L / 2], [0.15, 0.012, L], white))
    dashed = [-2.85, 2.85] + ([] if two_way else [0.0])
    for x in dashed:
        for z in range(0, L, 10):
            parts.append(P("Cube", [x, 0.006, z + 2.5], [0.13, 0.012, 3.0], white))
    if two_way:
        for x in (-0.13, 0.13):
            parts.append(P("Cube", [x, 0.006, L / 2], [0.11, 0.012, L], yellow))
    return parts


# ----------------------------------------------------------------------------------------------
# Props per environment (50 m chunks, local z -25..25)
# ----------------------------------------------------------------------------------------------
def tree(parts, x, z, h, rnd, leaf="#3F7A33", trunk="#6B4A2E"):
    parts.append(P("Cylinder", [x, h * 0.2, z], [0.3, h * 0.2, 0.3], trunk))
    k = rnd.uniform(0.85, 1.15)
    parts.append(P("Sphere", [x, h * 0.55, z], [h * 0.55 * k, h * 0.5, h * 0.55 * k], leaf))
    parts.append(P("Sphere", [x + 0.3, h * 0.78, z - 0.2], [h * 0.38, h * 0.35, h * 0.38], hexc(leaf, 1.12)))


def pine(parts, x, z, h, leaf="#2F5A34"):
    parts.append(P("Cylinder", [x, h * 0.1, z], [0.35, h * 0.1, 0.35], "#5A3E28"))
    for i, (y, s) in enumerate([(0.15, 0.5), (0.42, 0.38), (0.65, 0.26)]):
        parts.append(P("Cone", [x, h * y, z], [h * s, h * 0.42, h * s], hexc(leaf, 1 + 0.07 * i)))


def rock(parts, x, y, z, s, col, rnd):
    parts.append(P("Sphere", [x, y, z], [s * rnd.uniform(1, 1.6), s * rnd.uniform(0.5, 0.9), s * rnd.uniform(1, 1.5)],
                   col, [rnd.uniform(-15, 15), rnd.uniform(0, 180), rnd.uniform(-10, 10)]))


def lamp_post(parts, lamps, side, z, x, h=7.0):
    pole = "#4A4E55"
    parts.append(P("Cylinder", [x, h / 2, z], [0.16, h / 2, 0.16], pole))
    parts.append(P("Cube", [x - side * 0.9, h, z], [1.9, 0.12, 0.14], pole))
    parts.append(P("Cube", [x - side * 1.7, h - 0.08, z], [0.7, 0.16, 0.34], "#3A3D42"))
    lamps.append(P("Cube", [x - side * 1.7, h - 0.18, z], [0.55, 0.06, 0.26], "#FFFFFF"))


def city_props(rnd, variant):
    parts, lamps, glow = [], [], []
    facades = ["#C9C2B6", "#A9B3BE", "#D8CDB8", "#8E98A4", "#B7A18A", "#D0D4D8", "#9C8878", "#7F8C99"]
    for side in (-1, 1):
        x0 = side * (ROAD_HALF + 4.0 + 0.5)
        z = -25.0
        while z < 25.0 - 4:
            w = min(rnd.uniform(10, 18), 25.0 - z)
            d = rnd.uniform(14, 20)
            hgt = rnd.choice([rnd.uniform(12, 22), rnd.uniform(20, 45)])
            col = rnd.choice(facades)
            cx, cz = x0 + side * d / 2, z + w / 2
            parts.append(P("Cube", [cx, hgt / 2, cz], [d, hgt, w - 0.4], col))
            parts.append(P("Cube", [cx, hgt + 0.3, cz], [d - 1.0, 0.6, w - 1.4], hexc(col, 0.8)))
            # Ground floor: shop front, awning.
            parts.append(P("Cube", [x0 + side * 0.05, 1.6, cz], [0.2, 3.2, w - 1.2], "#2B3440"))
            parts.append(P("Cube", [x0 - side * 0.6, 3.4, cz], [1.3, 0.12, w - 1.6],
                           rnd.choice(["#B3261E", "#1F4E9C", "#2E6B3A", "#D9B44A"])))
            # Window bands on the road side.
            y = 4.8
            while y < hgt - 2:
                glow.append(P("Cube", [x0 - side * 0.03, y, cz], [0.1, 1.5, w - 1.8], "#FFFFFF"))
                y += 3.3
            z += w
        # Sidewalk dressing: lamps, trees in planters, bollards.
        lz = -12.5 if (side < 0) == (variant % 2 == 0) else 12.5
        lamp_post(parts, lamps, side, lz, side * (ROAD_HALF + 0.6))
        for tz in (-20.0, 0.0, 20.0):
            if abs(tz - lz) < 3:
                continue
            parts.append(P("Cube", [side * (ROAD_HALF + 2.6), 0.3, tz], [1.2, 0.45, 1.2], "#8A8782"))
            tree(parts, side * (ROAD_HALF + 2.6), tz, rnd.uniform(4, 5.5), rnd, "#4C8A3A")
        for bz in range(-24, 25, 4):
            parts.append(P("Cylinder", [side * (ROAD_HALF + 0.35), 0.55, bz], [0.14, 0.4, 0.14], "#3C3F44"))
    if variant == 1:
        # A bus stop on the right.
        bx = ROAD_HALF + 2.8
        parts.append(P("Cube", [bx, 2.4, 6], [1.6, 0.1, 4.0], "#3C4550"))
        parts.append(P("Cube", [bx + 0.75, 1.2, 6], [0.06, 2.4, 3.8], "#9FB7C7"))
        parts.append(P("Cube", [bx, 1.2, 4.1], [1.5, 2.4, 0.06], "#1F4E9C"))
    return parts, lamps, glow


def suburbs_props(rnd, variant):
    parts, lamps = [], []
    walls = ["#EFE6D6", "#D9C9B0", "#C7D3D9", "#E8D8C4", "#BFC9B8", "#F2EEE6"]
    roofs = ["#8C3B2E", "#5A4A44", "#6E2F26", "#4A5560", "#7A5236"]
    for side in (-1, 1):
        xv = side * (ROAD_HALF + 3.0)
        # Hedge or picket fence along the front gardens.
        if (variant + (side > 0)) % 2:
            parts.append(P("Cube", [xv + side * 0.9, 0.5, 0], [0.9, 1.0, 50.0], "#3E6E33"))
        else:
            parts.append(P("Cube", [xv + side * 0.9, 0.75, 0], [0.06, 0.08, 50.0], "#F4F4F0"))
            parts.append(P("Cube", [xv + side * 0.9, 0.35, 0], [0.06, 0.08, 50.0], "#F4F4F0"))
            for fz in range(-24, 25, 2):
                parts.append(P("Cube", [xv + side * 0.9, 0.5, fz], [0.08, 1.0, 0.12], "#F4F4F0"))
        z = -25.0
        while z < 21:
            w = rnd.uniform(9, 12)
            if z + w > 25:
                break
            d, hw = rnd.uniform(8, 10), rnd.uniform(3.2, 5.8)
            cx, cz = side * (ROAD_HALF + 3.0 + 9 + d / 2), z + w / 2 + 1
            wall = rnd.choice(walls)
            parts.append(P("Cube", [cx, hw / 2, cz], [d, hw, w - 1.5], wall))
            s = d / math.sqrt(2)
            parts.append(P("Cube", [cx, hw, cz], [s, s, w - 0.9], rnd.choice(roofs), [0, 0, 45]))
            fx = cx - side * (d / 2 + 0.02)
            parts.append(P("Cube", [fx, 1.1, cz - w * 0.15], [0.1, 2.2, 1.0], "#6B4A2E"))
            for wy in ([1.6] if hw < 4.5 else [1.5, 3.8]):
                parts.append(P("Cube", [fx, wy, cz + w * 0.2], [0.1, 1.1, 1.6], "#2B3A4A"))
            # Drive and garden trees.
            parts.append(P("Cube", [side * (ROAD_HALF + 3.0 + 4.5), 0.02, cz - w * 0.3], [9, 0.04, 2.6], "#A8A49C"))
            if rnd.random() < 0.8:
                tree(parts, side * (ROAD_HALF + 3.0 + 4.0), cz + rnd.uniform(0, 3), rnd.uniform(4.5, 7), rnd)
            z += w + rnd.uniform(1, 3)
        lz = -12.5 if side < 0 else 12.5
        lamp_post(parts, lamps, side, lz, side * (ROAD_HALF + 0.5), 6.2)
        if variant == 2 and side > 0:
            parts.append(P("Cube", [xv - side * 0.6, 0.55, 8], [0.25, 1.1, 0.25], "#2E4E8C"))  # mailbox post
    return parts, lamps, []


def guard_rail(parts, x, side, length=50.0, colour="#B8BCC2"):
    parts.append(P("Cube", [x, 0.62, 0], [0.08, 0.32, length], colour))
    parts.append(P("Cube", [x + side * 0.04, 0.5, 0], [0.04, 0.05, length], hexc(colour, 0.75)))
    for pz in range(-24, 25, 2):
        parts.append(P("Cube", [x + side * 0.12, 0.38, pz + 1], [0.12, 0.76, 0.12], "#7E838A"))


def coast_props(rnd, variant):
    parts, lamps = [], []
    # Left: beach with palms; right: grass, rocks and the hill.
    for i in range(3):
        z = rnd.uniform(-22, 22)
        x = -(ROAD_HALF + 2.5 + rnd.uniform(3, 14))
        h = rnd.uniform(6, 9)
        lean = rnd.uniform(-12, 12)
        for k in range(4):
            parts.append(P("Cylinder", [x + k * 0.25 * math.sin(math.radians(lean)), h * (0.125 + 0.25 * k), z],
                           [0.32 - 0.03 * k, h * 0.13, 0.32 - 0.03 * k], "#8A6A45", [0, 0, lean]))
        top = [x + math.sin(math.radians(lean)) * 1.0, h, z]
        for a in range(0, 360, 60):
            parts.append(P("Cube", [top[0] + 1.3 * math.cos(math.radians(a)), h - 0.35, z + 1.3 * math.sin(math.radians(a))],
                           [2.8, 0.1, 0.7], "#3F8A3A", [0, -a, -18]))
    for i in range(4):
        rock(parts, ROAD_HALF + 2.5 + rnd.uniform(3, 12), 0.4, rnd.uniform(-24, 24), rnd.uniform(1.2, 2.5), "#8C8478", rnd)
    for i in range(3):
        tree(parts, ROAD_HALF + 2.5 + rnd.uniform(10, 20), rnd.uniform(-22, 22), rnd.uniform(4, 6), rnd, "#4E8C3A")
    if variant == 0:
        lamp_post(parts, lamps, 1, 0.0, ROAD_HALF + 1.2, 7.5)
    return parts, lamps, []


def desert_props(rnd, variant):
    parts, lamps = [], []
    cactus = "#4E7A3A"
    for i in range(4):
        side = rnd.choice((-1, 1))
        x, z, h = side * (ROAD_HALF + 2.5 + rnd.uniform(3, 25)), rnd.uniform(-24, 24), rnd.uniform(2.5, 4.5)
        parts.append(P("Cylinder", [x, h / 2, z], [0.45, h / 2, 0.45], cactus))
        parts.append(P("Sphere", [x, h, z], [0.45, 0.35, 0.45], cactus))
        for arm in (-1, 1):
            if rnd.random() < 0.75:
                ay = h * rnd.uniform(0.4, 0.6)
                parts.append(P("Cube", [x + arm * 0.45, ay, z], [0.5, 0.3, 0.3], cactus))
                parts.append(P("Cylinder", [x + arm * 0.7, ay + 0.55, z], [0.3, 0.55, 0.3], cactus))
    for i in range(5):
        side = rnd.choice((-1, 1))
        rock(parts, side * (ROAD_HALF + 2.5 + rnd.uniform(2, 30)), 0.2, rnd.uniform(-24, 24), rnd.uniform(0.6, 2.2),
             rnd.choice(["#B07850", "#9C6A48", "#C08A5E"]), rnd)
    # Telephone poles on the left with their wires.
    x = -(ROAD_HALF + 9.0)
    parts.append(P("Cylinder", [x, 4.5, 0], [0.22, 4.5, 0.22], "#6B4E36"))
    parts.append(P("Cube", [x, 8.4, 0], [1.8, 0.14, 0.14], "#6B4E36"))
    for wx in (-0.7, 0.7):
        parts.append(P("Cube", [x + wx, 8.2, 0], [0.03, 0.03, 50.0], "#2A2A2A"))
    # Delineator posts.
    for side in (-1, 1):
        for z in (-12.5, 12.5):
            parts.append(P("Cube", [side * (ROAD_HALF + 0.9), 0.55, z], [0.1, 1.1, 0.1], "#F2F2F0"))
            parts.append(P("Cube", [side * (ROAD_HALF + 0.9), 0.95, z - 0.06], [0.1, 0.16, 0.02], "#FF8A1A"))
    return parts, lamps, []


def mountain_props(rnd, variant):
    parts, lamps = [], []
    # Right: the cut rock face; left: pines falling away.
    x0 = ROAD_HALF + 2.0 + 1.5
    z = -25.0
    while z < 25:
        w = rnd.uniform(6, 11)
        h = rnd.uniform(12, 22)
        d = rnd.uniform(5, 9)
        parts.append(P("Cube", [x0 + d / 2 + rnd.uniform(0, 1.5), h / 2 - 0.5, z + w / 2], [d, h, w + 1],
                       rnd.choice(["#7D7A76", "#6E6B68", "#8A857E"]), [0, rnd.uniform(-8, 8), rnd.uniform(-8, 4)]))
        z += w
    parts.append(P("Cube", [x0 + 6, 22, 0], [14, 3, 50], "#4E6E3C"))  # grass on the top
    for i in range(5):
        pine(parts, -(ROAD_HALF + 2.0 + rnd.uniform(3, 28)), rnd.uniform(-24, 24), rnd.uniform(6, 11))
    for i in range(2):
        pine(parts, x0 + rnd.uniform(4, 10), rnd.uniform(-22, 22), rnd.uniform(5, 8))
        parts[-1]  # on the top
    for i in range(3):
        rock(parts, -(ROAD_HALF + 2.0 + rnd.uniform(1, 15)), 0.2, rnd.uniform(-24, 24), rnd.uniform(0.6, 1.6), "#8A8782", rnd)
    # Snow markers on the left.
    for z in (-12.5, 12.5):
        parts.append(P("Cube", [-(ROAD_HALF + 1.2), 1.0, z], [0.08, 2.0, 0.08], "#E2541E"))
    return parts, lamps, []


PROPS = {"city": city_props, "suburbs": suburbs_props, "coast": coast_props, "desert": desert_props,
         "mountain": mountain_props}


def barrier_chunk(env):
    parts = []
    if env == "city":
        for side in (-1, 1):  # pedestrian railing at the back of the sidewalk kerb
            x = side * (ROAD_HALF + 0.3)
            parts.append(P("Cube", [x, 1.0, 0], [0.05, 0.05, 50.0], "#5E646C"))
    elif env == "suburbs":
        return None
    else:
        for side in (-1, 1):
            guard_rail(parts, side * (ROAD_HALF - 0.25), side)
    return parts


def scenery_chunk(env, rnd, variant):
    """Far scenery (not culled by the prop distance): skylines, hills, mesas, mountains."""
    parts = []
    if env == "city":
        for side in (-1, 1):
            for i in range(4):
                h = rnd.uniform(35, 120)
                w = rnd.uniform(14, 26)
                parts.append(P("Cube", [side * rnd.uniform(45, 150), h / 2, rnd.uniform(-20, 20)], [w, h, w * rnd.uniform(0.8, 1.3)],
                               rnd.choice(["#8893A0", "#9AA3AD", "#7C8794", "#A8A49C", "#6F7D8C"])))
    elif env == "suburbs":
        for side in (-1, 1):
            parts.append(P("Sphere", [side * rnd.uniform(90, 180), -8, rnd.uniform(-10, 10)], [rnd.uniform(80, 140), rnd.uniform(35, 55), 70],
                           rnd.choice(["#5E8F48", "#4F7F3E"])))
            for i in range(3):
                tree(parts, side * rnd.uniform(35, 70), rnd.uniform(-22, 22), rnd.uniform(7, 11), rnd, "#3F7A33")
    elif env == "coast":
        parts.append(P("Cube", [-225, -0.45, 0], [400, 0.3, 50], "#2A6F96"))   # the sea
        parts.append(P("Cube", [-(ROAD_HALF + 2.5 + 16), -0.25, 0], [32, 0.3, 50], "#E0CC98"))  # the beach
        parts.append(P("Sphere", [170, -10, rnd.uniform(-10, 10)], [160, rnd.uniform(60, 90), 80], "#5C8A45"))
        if variant == 1:
            parts.append(P("Sphere", [-320, -6, 0], [120, 30, 60], "#6C8E58"))
        if variant == 2:
            sx = -rnd.uniform(90, 160)
            parts.append(P("Cube", [sx, 0.2, 0], [2.0, 0.6, 5.0], "#F4F4F0"))
            parts.append(P("Cone", [sx, 0.5, 0.4], [0.2, 6.0, 3.2], "#F4F4F0"))
    elif env == "desert":
        for side in (-1, 1):
            if rnd.random() < 0.7:
                w, h = rnd.uniform(60, 140), rnd.uniform(25, 60)
                x = side * rnd.uniform(160, 320)
                parts.append(P("Cube", [x, h / 2, rnd.uniform(-10, 10)], [w, h, 45], rnd.choice(["#B8653E", "#A85A36", "#C7744A"])))
                parts.append(P("Cube", [x, h + 1.5, 0], [w * 0.9, 3, 40], "#C98A5C"))
            parts.append(P("Sphere", [side * rnd.uniform(50, 120), -3, rnd.uniform(-15, 15)], [rnd.uniform(40, 70), 12, 40], "#E2BD86"))
    elif env == "mountain":
        for side in (-1, 1):
            x = side * rnd.uniform(180, 380)
            h = rnd.uniform(120, 220)
            parts.append(P("Cone", [x, -5, rnd.uniform(-20, 20)], [h * 1.6, h, h * 1.2], rnd.choice(["#6E747C", "#7A7F86"])))
            parts.append(P("Cone", [x, h * 0.62 - 5, 0], [h * 0.62, h * 0.38, h * 0.46], "#F2F4F6"))
            for i in range(3):
                pine(parts, side * rnd.uniform(40, 90), rnd.uniform(-22, 22), rnd.uniform(9, 14))
    return parts


def ground_mesh(env, L):
    e = ENV[env]
    W = e["verge"]
    g = e["ground"]
    parts = []
    inner = ROAD_HALF + W
    for side in (-1, 1):
        width = 400.0
        col = g
        if env == "coast" and side < 0:
            width, col = 40.0, "#D8C28E"
        parts.append(P("Cube", [side * (inner + width / 2), -0.12, L / 2], [width, 0.2, L], col))
    return parts


# ----------------------------------------------------------------------------------------------
# Road pieces: dress the existing templates
# ----------------------------------------------------------------------------------------------
ADDED = "_dressing"   # marker on children this script adds (so a second run replaces them)


def piece_length(obj):
    for c in obj["children"]:
        if c["name"] == "EndPoint":
            return int(round(c["position"][2]))
    raise ValueError("piece without EndPoint")


def strip_added(node):
    node["children"] = [c for c in node.get("children", []) if not c.get("name", "").startswith("Dress_")]
    for c in node["children"]:
        comps = c.get("components", [])
        c["components"] = [k for k in comps if k["type"] not in ("MeshFilter", "MeshRenderer")]
        if not c["components"]:
            c.pop("components")
        strip_added(c)


def child(name, pos=None, comps=None, layer=None, children=None, rot=None, scale=None, active=None):
    o = {"name": name}
    if active is not None:
        o["active"] = active
    if layer:
        o["layer"] = layer
    if pos is not None:
        o["position"] = r3(pos)
    if rot is not None:
        o["rotation"] = r3(rot)
    if scale is not None:
        o["scale"] = r3(scale)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def add_components(obj, comps):
    obj.setdefault("components", [])
    obj["components"].extend(comps)


def overpass_mesh():
    parts = []
    concrete, dark = "#A6A39C", "#7E7B75"
    parts.append(P("Cube", [0, 8, 0], [19.4, 1.0, 12], concrete))
    parts.append(P("Cube", [0, 7.45, 0], [19.4, 0.1, 11], dark))
    for side in (-1, 1):
        parts.append(P("Cube", [0, 8.9, side * 5.8], [19.4, 0.8, 0.35], "#C9C6BE"))
        parts.append(P("Cube", [0, 7.8, side * 6.05], [19.4, 0.35, 0.1], "#2E6B3A"))
        for pz in (-3.5, 3.5):
            parts.append(P("Cube", [side * 9.0, 3.75, pz], [0.9, 7.5, 0.9], concrete))
        parts.append(P("Cube", [side * 9.0, 0.4, 0], [1.4, 0.8, 9.0], dark))
        # Abutments and embankments beyond the deck.
        parts.append(P("Cube", [side * 13.2, 4.25, 0], [7.0, 8.5, 13], hexc(concrete, 0.92)))
        parts.append(P("Cube", [side * 30, 3.4, 0], [27, 7.0, 16], "#6E8A52", [0, 0, side * 12]))
    return parts


def gantry_mesh(env):
    parts = []
    steel = "#8E949B"
    for side in (-1, 1):
        parts.append(P("Cube", [side * 8.2, 3.5, 0], [0.45, 7.0, 0.45], steel))
        parts.append(P("Cube", [side * 8.2, 0.3, 0], [1.2, 0.6, 1.2], "#9A978F"))
    parts.append(P("Cube", [0, 7.0, 0], [16.8, 0.5, 0.6], steel))
    parts.append(P("Cube", [0, 6.4, 0], [16.8, 0.2, 0.3], steel))
    sign = {"city": "#1F6B3A", "suburbs": "#1F6B3A", "coast": "#1F4E9C", "desert": "#8A5A2E", "mountain": "#1F6B3A"}[env]
    for x, w in ((-3.6, 5.2), (3.4, 4.6)):
        parts.append(P("Cube", [x, 8.3, -0.1], [w, 2.2, 0.15], sign))
        parts.append(P("Cube", [x, 8.3, -0.19], [w - 0.3, 1.9, 0.02], "#F4F4F0"))
        parts.append(P("Cube", [x, 8.3, -0.2], [w - 0.5, 1.7, 0.02], sign))
        for k, tw in enumerate((0.7, 0.5)):  # the sign's lettering as bars
            parts.append(P("Cube", [x - w * 0.05, 8.75 - k * 0.6, -0.22], [w * tw, 0.22, 0.02], "#F4F4F0"))
        parts.append(P("Cube", [x + w * 0.32, 7.8, -0.22], [0.6, 0.5, 0.02], "#F4F4F0"))
    return parts


def start_line_mesh():
    parts = []
    sq = 0.6
    for row in range(2):
        for i in range(int(2 * 5.7 / sq)):
            x = -5.7 + sq / 2 + i * sq
            c = "#F4F4F0" if (i + row) % 2 == 0 else "#1C1C1E"
            parts.append(P("Cube", [x, 0.007, row * sq], [sq, 0.014, sq], c))
    # Flags and banners on both sides.
    for side in (-1, 1):
        for k, z in enumerate((-6, 0, 6, 12)):
            x = side * (ROAD_HALF + 1.0)
            parts.append(P("Cylinder", [x, 2.0, z], [0.08, 2.0, 0.08], "#DADADA"))
            parts.append(P("Cube", [x, 3.3, z + 0.5], [0.03, 1.2, 1.0], ["#FF7A1A", "#1F4E9C", "#F2C230", "#B3261E"][k]))
        parts.append(P("Cube", [side * (ROAD_HALF + 2.2), 0.6, 3], [0.2, 1.2, 14], "#1C1C1E"))
        parts.append(P("Cube", [side * (ROAD_HALF + 2.1), 0.6, 3], [0.02, 0.7, 13.6], "#FF7A1A"))
    return parts


def dress_piece(env, name):
    rel = "world/%s/%s.json" % (env, name)
    path = os.path.join(CONTENT, rel)
    doc = json.load(open(path))
    root = doc["objects"][0]
    strip_added(root)
    L = piece_length(root)
    byname = {c["name"]: c for c in root["children"]}
    add_components(byname["Road"], renderer("mesh/world/road_%d" % L, M[env + "/asphalt"]))
    add_components(byname["Sidewalks"], renderer("mesh/world/%s/verge_%d" % (env, L), M[env + "/verge"]))
    add_components(byname["ForwardDecals"], renderer("mesh/world/markings_oneway_%d" % L, M["marking"]))
    add_components(byname["TwoWayDecals"], renderer("mesh/world/markings_twoway_%d" % L, M["marking"]))
    if "Overpass" in byname:
        op = byname["Overpass"]
        col = op["components"][0]["fields"]["center"]
        op.setdefault("children", []).append(
            child("Dress_Deck", [col[0], 0, col[2]], renderer("mesh/world/overpass", M["vertex"]), layer="Default"))
    extra = []
    extra.append(child("Dress_Ground", [0, 0, 0], renderer("mesh/world/%s/ground_%d" % (env, L), M["vertex"]), layer="Default"))
    # 50 m chunks: props on "Prop" (culled by the prop distance), barriers and scenery not.
    seed = int(hashlib.md5(rel.encode()).hexdigest()[:6], 16)
    for k in range(int(L / CHUNK)):
        z = CHUNK * (k + 0.5)
        v = (seed + k) % 3
        props = [child("Dress_Props_%d" % k, [0, 0, z], renderer("mesh/world/%s/props_%d" % (env, v), M["vertex"]), layer="Prop")]
        if env in LAMPS_BY_VARIANT and LAMPS_BY_VARIANT[env][v]:
            props[0]["children"] = [child("Dress_Lamps", [0, 0, 0], renderer("mesh/world/%s/lamps_%d" % (env, v), M["lamp"]), layer="Prop")]
        if env == "city":
            props[0].setdefault("children", []).append(
                child("Dress_Windows", [0, 0, 0], renderer("mesh/world/city/windows_%d" % v, M["window_glow"]), layer="Prop"))
        extra += props
        if env != "suburbs":
            extra.append(child("Dress_Barrier_%d" % k, [0, 0, z], renderer("mesh/world/%s/barrier" % env, M["vertex"]), layer="Default"))
        extra.append(child("Dress_Scenery_%d" % k, [0, 0, z], renderer("mesh/world/%s/scenery_%d" % (env, (seed // 3 + k) % 3), M["vertex"]),
                           layer="Default"))
    if name == "start":
        extra.append(child("Dress_StartLine", [0, 0, 12], renderer("mesh/world/start_line", M["vertex"]), layer="Default"))
    if name == "transition":
        extra.append(child("Dress_Gantry", [0, 0, L / 2], renderer("mesh/world/%s/gantry" % env, M["vertex"]), layer="Default"))
    root["children"].extend(extra)
    write_json(rel, doc)


LAMPS_BY_VARIANT = {}


def make_world():
    for L in LENGTHS:
        raw_mesh("mesh/world/road_%d" % L, "world/road_%d" % L, road_surface(L))
        mesh("mesh/world/markings_oneway_%d" % L, "world/markings_oneway_%d" % L, markings(L, False))
        mesh("mesh/world/markings_twoway_%d" % L, "world/markings_twoway_%d" % L, markings(L, True))
    mesh("mesh/world/overpass", "world/overpass", overpass_mesh())
    mesh("mesh/world/start_line", "world/start_line", start_line_mesh())
    for env in ENVS:
        for L in LENGTHS:
            raw_mesh("mesh/world/%s/verge_%d" % (env, L), "world/%s/verge_%d" % (env, L), verge_surface(env, L))
            mesh("mesh/world/%s/ground_%d" % (env, L), "world/%s/ground_%d" % (env, L), ground_mesh(env, L))
        LAMPS_BY_VARIANT[env] = []
        for v in range(3):
            rnd = random.Random("%s-props-%d" % (env, v))
            parts, lamps, glow = PROPS[env](rnd, v)
            mesh("mesh/world/%s/props_%d" % (env, v), "world/%s/props_%d" % (env, v), parts)
            if lamps:
                mesh("mesh/world/%s/lamps_%d" % (env, v), "world/%s/lamps_%d" % (env, v), lamps)
            LAMPS_BY_VARIANT[env].append(bool(lamps))
            if env == "city":
                mesh("mesh/world/city/windows_%d" % v, "world/city/windows_%d" % v, glow)
            rnd = random.Random("%s-scenery-%d" % (env, v))
            mesh("mesh/world/%s/scenery_%d" % (env, v), "world/%s/scenery_%d" % (env, v), scenery_chunk(env, rnd, v))
        b = barrier_chunk(env)
        if b:
            mesh("mesh/world/%s/barrier" % env, "world/%s/barrier" % env, b)
        mesh("mesh/world/%s/gantry" % env, "world/%s/gantry" % env, gantry_mesh(env))
        for name in ("start", "standard_1", "standard_2", "standard_3", "transition"):
            dress_piece(env, name)


# ----------------------------------------------------------------------------------------------
# Traffic
# ----------------------------------------------------------------------------------------------
TRAFFIC = {
    # kind: cabin shape parameters (fractions of the body length from the front), bonnet height
    "sedan": dict(cab=(0.28, 0.72), belt=0.55, nose=0.12),
    "hatchback": dict(cab=(0.3, 0.95), belt=0.56, nose=0.1),
    "suv": dict(cab=(0.26, 0.96), belt=0.58, nose=0.08),
    "van": dict(cab=(0.1, 1.0), belt=0.5, nose=0.06),
    "pickup": dict(cab=(0.3, 0.58), belt=0.55, nose=0.08),
    "truck": dict(cab=(0.0, 0.24), belt=0.45, nose=0.0),
}


def make_traffic():
    mesh("mesh/traffic/wheel", "traffic/wheel", [
        P("Cylinder", [0, 0, 0], [1.0, 0.5, 1.0], "#1A1A1C", [0, 0, 90]),
        P("Cylinder", [0, 0, 0], [1.02, 0.35, 0.62], "#B8BCC2", [0, 0, 90]),
        P("Cube", [0, 0, 0], [1.04, 0.5, 0.1], "#8E939A"),
        P("Cube", [0, 0, 0], [1.04, 0.1, 0.5], "#8E939A"),
    ])
    mesh("mesh/traffic/blinker", "traffic/blinker", [P("Cube", [0, 0, 0], [0.14, 0.1, 0.06], "#FFFFFF")])
    for kind, spec in TRAFFIC.items():
        rel = "world/traffic/%s.json" % kind
        doc = json.load(open(os.path.join(CONTENT, rel)))
        root = doc["objects"][0]
        strip_added(root)
        byname = {c["name"]: c for c in root["children"]}
        body = byname["Body"]
        box = body["components"][0]["fields"]
        W, H, Lb = box["size"]
        wheel_y = byname["Wheel_FL"]["position"][1]
        bottom = wheel_y * 0.55
        zf, zr = Lb / 2, -Lb / 2
        belt = H * spec["belt"]
        c0, c1 = spec["cab"]
        zc0, zc1 = zf - Lb * c0, zf - Lb * c1
        paint_body, doors, glass, trim, heads, tails = [], [], [], [], [], []
        white = "#FFFFFF"
        # Lower body and cabin, painted.
        if kind == "truck":
            cab_len = zc0 - zc1
            paint_body.append(P("Cube", [0, (bottom + H * 0.78) / 2, zc0 - cab_len / 2], [W, H * 0.78 - bottom, cab_len], white))
            # The box: its own colour, not painted.
            trim.append(P("Cube", [0, (bottom + 0.35 + H) / 2 + 0.05, (zc1 - 0.2 + zr) / 2], [W, H - bottom - 0.3, zc1 - 0.2 - zr], "#E6E6E2"))
            trim.append(P("Cube", [0, bottom + 0.25, (zc1 + zr) / 2], [W * 0.7, 0.3, zc1 - zr], "#2A2A2C"))
            trim.append(P("Cube", [0, H * 0.72, zr - 0.01], [W * 0.96, H * 0.5, 0.02], "#CFCFCA"))
            glass.append(P("Cube", [0, H * 0.6, zf - 0.02], [W * 0.85, H * 0.22, 0.06], white))
            for s in (-1, 1):
                glass.append(P("Cube", [s * W / 2, H * 0.6, zc0 - cab_len * 0.3], [0.04, H * 0.2, cab_len * 0.45], white))
                doors.append(P("Cube", [s * (W / 2 + 0.01), H * 0.35, zc0 - cab_len * 0.35], [0.02, H * 0.3, cab_len * 0.5], white))
        else:
            paint_body.append(P("Cube", [0, (bottom + belt) / 2, 0], [W, belt - bottom, Lb - 0.1], white))
            # Bonnet slope and boot.
            paint_body.append(P("Cube", [0, belt - 0.02, zf - Lb * spec["nose"] / 2], [W - 0.02, 0.06, Lb * spec["nose"]], white))
            cab_h = H - belt
            inset = 0.12
            paint_body.append(P("Cube", [0, H - 0.04, (zc0 + zc1) / 2], [W - 2 * inset, 0.08, zc0 - zc1 - 0.2], white))
            glass.append(P("Cube", [0, belt + cab_h / 2 - 0.04, (zc0 + zc1) / 2], [W - 2 * inset - 0.04, cab_h - 0.1, zc0 - zc1 - 0.25], white))
            # Windscreen and rear window leaning in.
            glass.append(P("Cube", [0, belt + cab_h / 2 - 0.04, zc0 - 0.05], [W - 2 * inset - 0.02, cab_h * 1.05, 0.08], white, [-28, 0, 0]))
            if c1 < 0.95:
                glass.append(P("Cube", [0, belt + cab_h / 2 - 0.04, zc1 + 0.05], [W - 2 * inset - 0.02, cab_h * 1.05, 0.08], white, [24, 0, 0]))
            # Pillars between the windows.
            for s in (-1, 1):
                for z in (zc0 - 0.1, (zc0 + zc1) / 2, zc1 + 0.12):
                    paint_body.append(P("Cube", [s * (W / 2 - inset - 0.01), belt + cab_h / 2, z], [0.07, cab_h, 0.1], white))
                doors.append(P("Cube", [s * (W / 2 + 0.012), (bottom + belt) / 2 + 0.05, (zc0 + zc1) / 2],
                               [0.025, (belt - bottom) * 0.8, (zc0 - zc1) * 0.95], white))
                trim.append(P("Cube", [s * (W / 2 + 0.03), (bottom + belt) / 2 + 0.05, (zc0 + zc1) / 2], [0.01, 0.02, (zc0 - zc1) * 0.9], "#3A3C40"))
                trim.append(P("Cube", [s * (W / 2 + 0.1), belt + 0.08, zc0 - 0.25], [0.16, 0.1, 0.08], "#222224"))  # mirror
            if kind == "pickup":  # the load bed
                trim.append(P("Cube", [0, belt - 0.05, (zc1 + zr) / 2], [W - 0.2, 0.06, zc1 - zr - 0.2], "#2A2A2C"))
        # Bumpers, grille, lights, underbody.
        trim.append(P("Cube", [0, bottom + 0.12, zf + 0.02], [W + 0.02, 0.24, 0.16], "#2C2D30"))
        trim.append(P("Cube", [0, bottom + 0.12, zr - 0.02], [W + 0.02, 0.24, 0.16], "#2C2D30"))
        trim.append(P("Cube", [0, bottom + 0.36, zf + 0.03], [W * 0.4, 0.18, 0.04], "#1A1A1C"))
        trim.append(P("Cube", [0, bottom * 0.6, 0], [W * 0.9, bottom * 0.8, Lb * 0.9], "#151516"))
        for s in (-1, 1):
            heads.append(P("Cube", [s * W * 0.36, bottom + 0.38 if kind != "truck" else H * 0.25, zf + 0.02], [W * 0.2, 0.12, 0.05], "#FFFFFF"))
            tails.append(P("Cube", [s * W * 0.4, bottom + 0.4 if kind != "truck" else H * 0.18, zr - 0.02], [W * 0.14, 0.16, 0.05], "#FFFFFF"))
        base = "mesh/traffic/%s/" % kind
        mesh(base + "paint_body", "traffic/%s/paint_body" % kind, paint_body)
        mesh(base + "paint_doors", "traffic/%s/paint_doors" % kind, doors)
        mesh(base + "glass", "traffic/%s/glass" % kind, glass)
        mesh(base + "trim", "traffic/%s/trim" % kind, trim)
        mesh(base + "headlights", "traffic/%s/headlights" % kind, heads)
        mesh(base + "taillights", "traffic/%s/taillights" % kind, tails)
        kids = {c["name"]: c for c in body.get("children", [])}
        add_components(kids["Paint_Body"], renderer(base + "paint_body", M["paint"]))
        add_components(kids["Paint_Doors"], renderer(base + "paint_doors", M["paint"]))
        add_components(kids["Glass"], renderer(base + "glass", M["glass"]))
        body["children"].append(child("Dress_Trim", [0, 0, 0], renderer(base + "trim", M["vertex_gloss"]), layer="Traffic"))
        body["children"].append(child("Dress_Headlights", [0, 0, 0], renderer(base + "headlights", M["headlight"]), layer="Traffic"))
        body["children"].append(child("Dress_Taillights", [0, 0, 0], renderer(base + "taillights", M["taillight"]), layer="Traffic"))
        body["children"].append(child("Dress_Shadow", [0, 0.02, 0], renderer("mesh/shadow_quad", M["shadow"]),
                                      layer="Traffic", scale=[W * 1.15, 1, Lb * 1.05]))
        r = wheel_y
        for wn in ("Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"):
            w = byname[wn]
            w["children"] = [child("Dress_Tyre", [0, 0, 0], renderer("mesh/traffic/wheel", M["vertex"]), layer="Traffic",
                                   scale=[0.24 if kind != "truck" else 0.36, 2 * r, 2 * r])]
        for bn in ("BlinkerLeft", "BlinkerRight"):
            add_components(byname[bn], [{"type": "MeshFilter", "fields": {"mesh": "mesh/traffic/blinker"}},
                                        {"type": "MeshRenderer", "fields": {"material": M["blinker"]}}])
            byname[bn]["children"] = [child("Dress_Rear", [0, 0, -Lb], [{"type": "MeshFilter", "fields": {"mesh": "mesh/traffic/blinker"}},
                                            {"type": "MeshRenderer", "fields": {"material": M["blinker"]}}], layer="Traffic")]
        write_json(rel, doc)


# ----------------------------------------------------------------------------------------------
# Bikes
# ----------------------------------------------------------------------------------------------
RIDER_SEAT_Y = 0.88     # the rider template's hips rest on a seat top at this height


def seat_top(bid):
    style, _, _, r, _, _ = BIKES[bid]
    return r + (0.38 if style == "cruiser" else 0.58 if style == "scrambler" else 0.5) + 0.05


BIKES = {
    # id: style, main colour, accent, wheel radius, wheelbase, tyre width
    "rookie": ("commuter", "#D83A2E", "#F4F4F0", 0.30, 1.30, 0.12),
    "courier": ("courier", "#F2C230", "#2A2A2C", 0.31, 1.34, 0.13),
    "streetfox": ("naked", "#FF7A1A", "#1C1C1E", 0.31, 1.40, 0.16),
    "tourer": ("tourer", "#1F3F7A", "#C8CCD2", 0.33, 1.55, 0.17),
    "scrambler": ("scrambler", "#4E7A3A", "#E8DCC0", 0.34, 1.45, 0.13),
    "viper": ("sport", "#1F6FD8", "#F4F4F0", 0.32, 1.40, 0.18),
    "thunder": ("cruiser", "#1C1C1E", "#C8A050", 0.33, 1.60, 0.19),
    "phantom": ("sport", "#F4F4F0", "#8A4FD8", 0.32, 1.42, 0.19),
    "hyperion": ("sport", "#C8A050", "#1C1C1E", 0.32, 1.44, 0.20),
}


def bike_meshes(bid):
    style, main, accent, r, wb, tw = BIKES[bid]
    dark, chrome, black, seat = "#2A2B2E", "#C9CDD2", "#151516", "#1E1E20"
    zf, zr = wb / 2, -wb / 2
    y0 = r
    body, bar, head, tail = [], [], [], []
    sport = style == "sport"
    low = style == "cruiser"
    tall = style == "scrambler"
    seat_y = seat_top(bid) - 0.05
    # Frame, engine, swingarm, forks.
    body.append(P("Cube", [0, y0 + 0.05, 0.02], [0.36, 0.36, 0.46], dark))
    body.append(P("Cube", [0.0, y0 - 0.12, 0.12], [0.3, 0.14, 0.3], "#3A3B3E"))
    body.append(P("Cylinder", [0.21, y0 + 0.02, 0.06], [0.12, 0.16, 0.22], chrome, [0, 0, 90]))
    body.append(P("Cube", [0.13, y0 - 0.02, zr / 2], [0.06, 0.08, abs(zr) + 0.05], dark, [-6, 0, 0]))
    body.append(P("Cube", [-0.13, y0 - 0.02, zr / 2], [0.06, 0.08, abs(zr) + 0.05], dark, [-6, 0, 0]))
    head_y, head_z = y0 + (0.62 if not tall else 0.72), zf - 0.22
    for s in (-1, 1):
        body.append(P("Cylinder", [s * 0.09, (y0 + head_y) / 2, (zf + head_z) / 2], [0.05, (head_y - y0) / 2 + 0.06, 0.05], chrome if low else "#8E939A", [-24, 0, 0]))
    body.append(P("Cube", [0, y0 + 0.33, -0.05], [0.12, 0.1, wb * 0.6], dark, [8, 0, 0]))
    # Exhaust.
    if tall:
        body.append(P("Cylinder", [0.2, seat_y - 0.05, zr + 0.2], [0.1, 0.3, 0.1], chrome, [80, 0, 0]))
    elif low:
        for k in (0, 1):
            body.append(P("Cylinder", [0.22, y0 - 0.1 + k * 0.12, zr * 0.45], [0.08, 0.45, 0.08], chrome, [92, 0, 0]))
    else:
        body.append(P("Cylinder", [0.2, y0 + 0.02, zr * 0.55], [0.11, 0.3, 0.11], chrome if not sport else "#4A4C50", [100, 0, 0]))
    # Tank, seat, tail.
    tank_z = 0.12 if not low else 0.18
    body.append(P("Cube", [0, y0 + 0.47 + (0.06 if tall else 0), tank_z], [0.36, 0.22, 0.5], main))
    body.append(P("Cube", [0, y0 + 0.47 + (0.06 if tall else 0), tank_z], [0.37, 0.05, 0.4], accent))
    body.append(P("Cube", [0, seat_y, -0.32], [0.3, 0.1, 0.55 if not low else 0.45], seat))
    if low:
        body.append(P("Cube", [0, seat_y + 0.12, -0.6], [0.3, 0.28, 0.1], seat))
    tail_y = seat_y + (0.08 if sport else 0.02)
    body.append(P("Cube", [0, tail_y, zr + 0.12], [0.24, 0.14, 0.42], main, [-10 if sport else 0, 0, 0]))
    body.append(P("Cube", [0, y0 + 0.28, zr - 0.02], [0.18, 0.04, 0.4], dark, [30, 0, 0]))  # rear hugger
    # Front fender.
    body.append(P("Cube", [0, y0 * 2 + (0.18 if tall else 0.04), zf + 0.02], [tw + 0.06, 0.04, 0.4], main if tall else dark))
    if tall:
        body.append(P("Cube", [0, seat_y - 0.05, zr - 0.12], [tw + 0.04, 0.04, 0.5], main))
    # Fairings.
    if sport:
        body.append(P("Cube", [0, y0 + 0.3, 0.2], [0.42, 0.38, 0.72], main))
        body.append(P("Cube", [0, y0 + 0.22, 0.2], [0.44, 0.12, 0.5], accent))
        body.append(P("Cube", [0, head_y - 0.02, head_z + 0.16], [0.38, 0.28, 0.3], main, [-30, 0, 0]))
        body.append(P("Cube", [0, head_y + 0.16, head_z + 0.1], [0.3, 0.16, 0.04], "#28323C", [-50, 0, 0]))
    elif style == "tourer":
        body.append(P("Cube", [0, head_y, head_z + 0.12], [0.62, 0.42, 0.34], main))
        body.append(P("Cube", [0, head_y + 0.35, head_z + 0.06], [0.46, 0.42, 0.04], "#5E7690", [-25, 0, 0]))
        for s in (-1, 1):
            body.append(P("Cube", [s * 0.3, y0 + 0.38, zr + 0.22], [0.2, 0.34, 0.48], main))
        body.append(P("Cube", [0, tail_y + 0.22, zr + 0.05], [0.42, 0.3, 0.4], accent))
    elif style == "courier":
        body.append(P("Cube", [0, tail_y + 0.28, zr + 0.12], [0.46, 0.4, 0.46], main))
        body.append(P("Cube", [0, tail_y + 0.28, zr + 0.12], [0.47, 0.08, 0.47], accent))
        body.append(P("Cube", [0, head_y, head_z + 0.08], [0.3, 0.26, 0.22], main))
    elif style == "commuter":
        body.append(P("Cube", [0, head_y + 0.02, head_z + 0.08], [0.26, 0.22, 0.2], main))
        body.append(P("Cube", [0, y0 + 0.22, 0.05], [0.4, 0.22, 0.3], accent))
    elif style == "naked":
        body.append(P("Cube", [0, y0 + 0.3, 0.05], [0.22, 0.18, 0.55], "#FF9A4A", [10, 0, 0]))
    elif style == "cruiser":
        body.append(P("Sphere", [0, head_y - 0.02, head_z + 0.14], [0.24, 0.24, 0.2], chrome))
    elif style == "scrambler":
        body.append(P("Cube", [0, y0 + 0.25, zf - 0.05], [0.08, 0.32, 0.08], "#8E939A"))
    # Footpegs.
    for s in (-1, 1):
        body.append(P("Cube", [s * 0.22, y0 - 0.05, -0.12], [0.1, 0.03, 0.04], "#6A6E74"))
    # Handlebar (turns about its own up axis; at the steering head).
    bar_w = 0.42 if sport else 0.7 if not low else 0.86
    bar_y = -0.04 if sport else 0.1 if not low else 0.2
    bar.append(P("Cylinder", [0, 0.0, 0], [0.07, 0.06, 0.07], dark))
    if sport:
        for s in (-1, 1):
            bar.append(P("Cylinder", [s * bar_w / 2, bar_y, -0.04], [0.035, bar_w / 4, 0.035], dark, [0, 0, 90]))
            bar.append(P("Cylinder", [s * (bar_w / 2 + 0.07), bar_y, -0.04], [0.045, 0.06, 0.045], black, [0, 0, 90]))
    else:
        bar.append(P("Cylinder", [0, bar_y, -0.04], [0.035, bar_w / 2, 0.035], chrome if low else dark, [0, 0, 90]))
        for s in (-1, 1):
            bar.append(P("Cylinder", [s * (bar_w / 2 - 0.02), bar_y, -0.04], [0.045, 0.06, 0.045], black, [0, 0, 90]))
            bar.append(P("Cube", [s * (bar_w / 2 - 0.12), bar_y + 0.18, -0.02], [0.1, 0.06, 0.02], "#3A3C40"))  # mirrors
            bar.append(P("Cube", [s * (bar_w / 2 - 0.12), bar_y + 0.09, -0.03], [0.015, 0.18, 0.015], "#3A3C40"))
        bar.append(P("Cube", [0, bar_y + 0.06, -0.02], [0.16, 0.08, 0.06], "#1A1A1C"))  # clocks
    # Lights: headlight (in front of the steering head), tail light.
    hz = head_z + (0.33 if sport else 0.3 if style == "tourer" else 0.2)
    head.append(P("Cube", [0, head_y - (0.05 if sport else 0.02), hz], [0.16 if not sport else 0.22, 0.1, 0.04], "#FFFFFF"))
    tail.append(P("Cube", [0, tail_y + 0.01, zr - 0.1], [0.16, 0.06, 0.04], "#FFFFFF"))
    return body, bar, head, tail, (head_y, head_z, r, wb, tw)


def make_bikes():
    mesh("mesh/vehicles/wheel", "vehicles/wheel", [
        P("Cylinder", [0, 0, 0], [1.0, 0.5, 1.0], "#161618", [0, 0, 90]),
        P("Cylinder", [0, 0, 0], [1.04, 0.36, 0.72], "#2E3034", [0, 0, 90]),
        P("Cylinder", [0, 0, 0], [1.1, 0.12, 0.22], "#B8BCC2", [0, 0, 90]),
        P("Cube", [0, 0, 0], [0.8, 0.66, 0.06], "#8E939A"),
        P("Cube", [0, 0, 0], [0.8, 0.06, 0.66], "#8E939A"),
        P("Cube", [0, 0, 0], [0.8, 0.47, 0.06], "#8E939A", [45, 0, 0]),
        P("Cube", [0, 0, 0], [0.8, 0.06, 0.47], "#8E939A", [45, 0, 0]),
    ])
    mesh("mesh/phone", "vehicles/phone", [P("Cube", [0, 0, 0], [0.08, 0.15, 0.012], "#111113"),
                                           P("Cube", [0, 0, -0.007], [0.07, 0.13, 0.002], "#2E4E7A")])
    for bid in BIKES:
        body, bar, head, tail, (head_y, head_z, r, wb, tw) = bike_meshes(bid)
        base = "mesh/vehicles/%s/" % bid
        mesh(base + "body", "vehicles/%s/body" % bid, body)
        mesh(base + "handlebar", "vehicles/%s/handlebar" % bid, bar)
        mesh(base + "headlight", "vehicles/%s/headlight" % bid, head)
        mesh(base + "taillight", "vehicles/%s/taillight" % bid, tail)
        for kind in ("model", "garage"):
            rootname = ("Vehicle_%s" if kind == "model" else "Garage_%s") % bid.capitalize()
            kids = [
                child("Body", [0, 0, 0], renderer(base + "body", M["vertex_gloss"]), layer="Player", children=[
                    child("Headlight", [0, 0, 0], renderer(base + "headlight", M["headlight"]), layer="Player"),
                    child("Taillight", [0, 0, 0], renderer(base + "taillight", M["taillight"]), layer="Player"),
                ]),
                child("Handlebar", [0, head_y + 0.06, head_z], renderer(base + "handlebar", M["vertex"]), layer="Player",
                      children=[child("PhonePivot", [0, 0.16, 0.02], layer="Player", rot=[-35, 0, 0],
                                      children=[child("Phone", [0, 0.06, 0], renderer("mesh/phone", M["vertex_gloss"]), layer="Player")])]
                      if kind == "model" else None),
                child("Wheel_Front", [0, r, wb / 2], renderer("mesh/vehicles/wheel", M["vertex"]), layer="Player",
                      scale=[tw, 2 * r, 2 * r]),
                child("Wheel_Rear", [0, r, -wb / 2], renderer("mesh/vehicles/wheel", M["vertex"]), layer="Player",
                      scale=[tw * 1.15, 2 * r, 2 * r]),
            ]
            if kind == "model":
                for name, x in (("Sparks_Left", -0.3), ("Sparks_Right", 0.3)):
                    kids.append(child(name, [x, 0.03, -0.15], [{"type": "ParticleSystem", "fields": {
                        "material": M["spark"], "startColor": "#FFB347", "startLifetime": 0.35, "startSpeed": 6.0,
                        "startSize": 0.05, "rateOverTime": 90, "shapeAngle": 30, "gravity": 9.8, "fadeOut": 0.6,
                        "maxParticles": 80, "looping": True, "playOnAwake": False}}], layer="Player", rot=[-20, 180, 0]))
                kids.append(child("Shadow", [0, 0.02, 0], renderer("mesh/shadow_quad", M["shadow"]), layer="Player",
                                  scale=[0.8, 1, wb + 0.9]))
            # The rider template sits with its hips on a seat top 0.88 m up; each bike lifts or lowers it
            # to its own seat.
            kids.append(child("RiderSeat", [0, round(seat_top(bid) - RIDER_SEAT_Y, 3), 0], layer="Player"))
            ref = lambda path: {"ref": rootname + "/" + path}
            fields = {"relativePosition": [0, 0, 0], "riderSeat": ref("RiderSeat"), "handlebarGraphics": ref("Handlebar"),
                      "wheels": [ref("Wheel_Front"), ref("Wheel_Rear")]}
            if kind == "model":
                fields.update({"leftSparks": ref("Sparks_Left"), "rightSparks": ref("Sparks_Right"),
                               "phonePivot": ref("Handlebar/PhonePivot")})
            doc = {"objects": [child(rootname, [0, 0, 0], [{"type": "VehicleReferences", "fields": fields}],
                                     layer="Player", children=kids)]}
            write_json("models/vehicles/%s/%s.json" % (bid, kind), doc)
            add_entry("vehicle/%s/%s" % (bid, kind), "Template", "models/vehicles/%s/%s.json" % (bid, kind))


def make_rider():
    suit, dark, skin = "#23252A", "#15161A", "#2A2C30"
    parts = [
        P("Cube", [0, 0.98, -0.32], [0.36, 0.2, 0.3], suit),           # hips on the seat
        P("Cube", [0, 1.22, -0.2], [0.38, 0.5, 0.26], suit, [28, 0, 0]),  # torso leaning forward
        P("Cube", [0, 1.3, -0.26], [0.3, 0.3, 0.06], "#FF7A1A", [28, 0, 0]),
        P("Sphere", [0, 1.58, 0.02], [0.3, 0.3, 0.32], "#F2C230"),      # helmet
        P("Cube", [0, 1.58, 0.15], [0.22, 0.1, 0.06], "#101216", [10, 0, 0]),  # visor
    ]
    for s in (-1, 1):
        parts.append(P("Cube", [s * 0.22, 1.28, 0.08], [0.1, 0.1, 0.42], suit, [30, 0, 0]))   # upper arm
        parts.append(P("Cube", [s * 0.26, 1.12, 0.32], [0.09, 0.09, 0.3], suit, [-10, 0, 0]))  # forearm
        parts.append(P("Cube", [s * 0.2, 0.86, -0.12], [0.13, 0.13, 0.45], suit, [-20, 0, 0]))  # thigh
        parts.append(P("Cube", [s * 0.22, 0.55, -0.12], [0.11, 0.42, 0.12], suit, [15, 0, 0]))  # shin
        parts.append(P("Cube", [s * 0.22, 0.32, -0.04], [0.11, 0.1, 0.22], dark))              # boot
    mesh("mesh/rider/default", "rider/mesh", parts)
    doc = {"objects": [child("Rider", [0, 0, 0], renderer("mesh/rider/default", M["vertex_gloss"]), layer="Player")]}
    write_json("models/rider/rider.json", doc)
    add_entry("model/rider", "Template", "models/rider/rider.json")


# ----------------------------------------------------------------------------------------------
# Race markers
# ----------------------------------------------------------------------------------------------
def make_race():
    checker = []
    sq = 0.5
    for row in range(2):
        for i in range(int(16.0 / sq)):
            checker.append(P("Cube", [-8 + sq / 2 + i * sq, 7.25 + row * sq, -0.02], [sq, sq, 0.04],
                             "#F4F4F0" if (i + row) % 2 == 0 else "#1C1C1E"))

    def gate(col, band):
        parts = []
        for s in (-1, 1):
            parts.append(P("Cube", [s * 8.3, 3.75, 0], [0.6, 7.5, 0.6], col))
            parts.append(P("Cube", [s * 8.3, 0.25, 0], [1.2, 0.5, 1.2], "#3A3C40"))
        parts.append(P("Cube", [0, 7.5, 0.05], [17.2, 1.4, 0.3], col))
        parts.append(P("Cube", [0, 8.35, 0.05], [17.2, 0.25, 0.35], band))
        return parts

    specs = {
        "start_gate": (gate("#1F4E9C", "#FF7A1A") + checker, "StartGate"),
        "finish": (gate("#1C1C1E", "#F4F4F0") + checker, "Finish"),
        "checkpoint": (None, "Checkpoint"),
    }
    cp = []
    for s in (-1, 1):
        cp.append(P("Cylinder", [s * 7.8, 2.5, 0], [0.35, 2.5, 0.35], "#13C4D8"))
        cp.append(P("Sphere", [s * 7.8, 5.2, 0], [0.8, 0.8, 0.8], "#13C4D8"))
        for z in range(-3, 4, 3):
            cp.append(P("Cone", [s * 6.3, 0, z], [0.35, 0.7, 0.35], "#FF7A1A"))
    cp.append(P("Cube", [0, 0.008, 0], [11.4, 0.016, 0.5], "#13C4D8"))
    specs["checkpoint"] = (cp, "Checkpoint")
    for name, (parts, objname) in specs.items():
        mesh("mesh/race/%s" % name, "race/meshes/%s" % name, parts)
        mat = M["vertex"] if name != "checkpoint" else M["marker_glow"]
        doc = {"objects": [child(objname, [0, 0, 0], renderer("mesh/race/%s" % name, mat), layer="Default")]}
        write_json("models/race/%s.json" % name, doc)
        add_entry("model/race/%s" % name, "Template", "models/race/%s.json" % name)
    mesh("mesh/race/coin", "race/meshes/coin", [
        P("Cylinder", [0, 0, 0], [0.7, 0.05, 0.7], "#FFD23F", [90, 0, 0]),
        P("Cylinder", [0, 0, 0], [0.5, 0.06, 0.5], "#F2B01E", [90, 0, 0]),
        P("Cube", [0, 0, 0], [0.12, 0.36, 0.13], "#FFE38A"),
    ])
    doc = {"objects": [child("Coin", [0, 1.0, 0], renderer("mesh/race/coin", M["coin"]), layer="Default")]}
    write_json("models/race/coin.json", doc)
    add_entry("model/race/coin", "Template", "models/race/coin.json")


# ----------------------------------------------------------------------------------------------
# Generated content (made by tools/bake): catalog entries only
# ----------------------------------------------------------------------------------------------
def generated_entries():
    for env in ENVS:
        for t in TIMES:
            for k in (0, 1):
                add_entry("env/%s/%s/lightmap_%d" % (env, t, k), "Texture", "generated/lightmaps/%s/%s/lightmap_%d.png" % (env, t, k))
                add_entry("env/%s/%s/shadowmask_%d" % (env, t, k), "Texture", "generated/lightmaps/%s/%s/shadowmask_%d.png" % (env, t, k))
        add_entry("env/%s/night/projector" % env, "Texture", "generated/lightmaps/%s/night/projector.png" % env)
    for t in TIMES:
        add_entry("sky/%s/dome" % t, "Material", "generated/sky/%s/dome.json" % t)
        add_entry("sky/%s/skybox" % t, "Material", "generated/sky/%s/skybox.json" % t)
        add_entry("sky/%s/cubemap" % t, "Cubemap", "generated/sky/%s/cubemap.json" % t)
        add_entry("texture/sky/%s" % t, "Texture", "generated/sky/%s/dome.png" % t)
        add_entry("lut/%s" % t, "Texture", "generated/lut/%s.png" % t)
    for b in ("booster_nitro", "booster_bullet_time", "booster_ghost"):
        add_entry("lut/%s" % b, "Texture", "generated/lut/%s.png" % b)
    for tex in ("asphalt", "paving", "gravel", "blob_shadow"):
        add_entry("texture/%s" % tex, "Texture", "generated/textures/%s.png" % tex)


def shadow_quad():
    # A unit quad on the ground facing up, uv 0..1 (the blob shadow texture is round).
    return {"positions": [-0.5, 0, -0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0, 0.5], "normals": [0, 1, 0] * 4,
            "uv": [0, 0, 0, 1, 1, 0, 1, 1], "indices": [0, 1, 2, 1, 3, 2]}


def main():
    make_materials()
    raw_mesh("mesh/shadow_quad", "common/shadow_quad", shadow_quad())
    make_world()
    make_traffic()
    make_bikes()
    make_rider()
    make_race()
    generated_entries()
    write_json("catalog/models.json", {"entries": catalog})
    print("%d catalog entries" % len(catalog))


if __name__ == "__main__":
    main()
