#!/usr/bin/env python3
"""Generates the wheel's compiled-in meshes: scene/mesh_*.cpp and scene/mesh_arrays.h.

The tyre, rim and hub are bodies of revolution about the x axis, the fork is an extruded post and the
ground is one rectangle. Every mesh keeps the scene's fixed vertex, face and strip counts and extents;
the generator checks them before it writes anything. Only the standard library is used and the output is
deterministic: running it again reproduces the committed files byte for byte.

    python3 tools/mesh_gen/mesh_gen.py [repository root]
"""

import math
import os
import struct
import sys


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def normalize(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


class Mesh:
    """Vertices, a face list and triangle strips that describe the same triangles.

    Strips follow the device's rule: triangle t of a strip is (s[t], s[t+1], s[t+2]) with the first two
    swapped when t is odd, so every strip triangle has the winding of its face.
    """

    def __init__(self, name):
        self.name = name
        self.positions = []
        self.normals = []
        self.uvs = []
        self.faces = []
        self.strips = []

    def add_vertex(self, position, normal, uv=(0.0, 0.0)):
        self.positions.append(tuple(position))
        self.normals.append(normalize(normal))
        self.uvs.append(tuple(uv))
        return len(self.positions) - 1

    def add_strip(self, indices):
        self.strips.append(list(indices))
        for t in range(len(indices) - 2):
            a, b, c = indices[t], indices[t + 1], indices[t + 2]
            self.faces.append((b, a, c) if t % 2 else (a, b, c))

    def add_band(self, first_row, second_row, pieces, closed=False):
        """A zigzag between two rows of vertices, cut into strips of `pieces` quads each.

        With closed=True the rows wrap around (the last quad joins the last vertex to the first).
        The winding is chosen so that the triangles face the way their vertex normals point.
        """
        count = len(first_row) if closed else len(first_row) - 1
        if self._band_faces_backwards(first_row, second_row):
            first_row, second_row = second_row, first_row
        assert sum(pieces) == count, (self.name, pieces, count)
        start = 0
        for quads in pieces:
            indices = []
            for k in range(start, start + quads + 1):
                indices += [first_row[k % len(first_row)], second_row[k % len(second_row)]]
            self.add_strip(indices)
            start += quads

    def _band_faces_backwards(self, first_row, second_row):
        score = 0.0
        for k in range(len(first_row) - 1):
            a, b, c = first_row[k], second_row[k], first_row[k + 1]
            geometric = cross(sub(self.positions[b], self.positions[a]), sub(self.positions[c], self.positions[a]))
            score += dot(geometric, self.normals[a]) + dot(geometric, self.normals[b])
        return score < 0.0

    def add_fan_pairs(self, centre, ring):
        """A closed fan around `centre`, two triangles per strip (a strip cannot hold more of a fan)."""
        assert len(ring) % 2 == 0
        first = (ring[0], centre, ring[1])
        geometric = cross(sub(self.positions[first[1]], self.positions[first[0]]),
                          sub(self.positions[first[2]], self.positions[first[0]]))
        if dot(geometric, self.normals[centre]) < 0.0:
            ring = list(reversed(ring))
        n = len(ring)
        for k in range(0, n, 2):
            self.add_strip([ring[k], centre, ring[(k + 1) % n], ring[(k + 2) % n]])

    def add_convex_cap(self, polygon):
        """One strip zigzagging across a convex polygon."""
        order = []
        lo, hi = 0, len(polygon) - 1
        while lo <= hi:
            order.append(polygon[lo])
            if lo != hi:
                order.append(polygon[hi])
            lo += 1
            hi -= 1
        a, b, c = order[0], order[1], order[2]
        geometric = cross(sub(self.positions[b], self.positions[a]), sub(self.positions[c], self.positions[a]))
        if dot(geometric, self.normals[a]) < 0.0:
            return self.add_convex_cap(list(reversed(polygon)))
        self.add_strip(order)

    def fit_box(self, low, high):
        """Maps each axis linearly so the bounding box is exactly low ... high; normals follow."""
        scale, offset = [], []
        for axis in range(3):
            values = [p[axis] for p in self.positions]
            lo, hi = min(values), max(values)
            s = (high[axis] - low[axis]) / (hi - lo)
            scale.append(s)
            offset.append(low[axis] - lo * s)
        self.positions = [tuple(p[a] * scale[a] + offset[a] for a in range(3)) for p in self.positions]
        self.normals = [normalize(tuple(n[a] / scale[a] for a in range(3))) for n in self.normals]


def profile_normals(points, side):
    """Smooth normals of a profile polyline in the (x, r) plane; side +1 or -1 picks the face."""
    normals = []
    for i in range(len(points)):
        a = points[max(i - 1, 0)]
        b = points[min(i + 1, len(points) - 1)]
        tx, tr = b[0] - a[0], b[1] - a[1]
        length = math.hypot(tx, tr)
        normals.append((-tr * side / length, tx * side / length))
    return normals


def revolve_row(mesh, point, normal2, segments, angle0, seam, uv_of):
    """One ring of a body of revolution: y = r cos(angle), z = r sin(angle)."""
    row = []
    for j in range(segments + (1 if seam else 0)):
        angle = angle0 + 2.0 * math.pi * j / segments
        c, s = math.cos(angle), math.sin(angle)
        position = (point[0], point[1] * c, point[1] * s)
        normal = (normal2[0], normal2[1] * c, normal2[1] * s)
        row.append(mesh.add_vertex(position, normal, uv_of(j, position)))
    return row


def revolve_sections(mesh, sections, segments, angle0, seam, pieces_of, uv_of_row):
    """Each section is (points, side); sections meet at hard edges and get rows of their own.

    With pieces_of None only the vertices are made and the caller joins the rows itself.
    """
    rows = []
    for number, (points, side) in enumerate(sections):
        normals = profile_normals(points, side)
        section_rows = []
        for i, (point, normal) in enumerate(zip(points, normals)):
            uv_of = uv_of_row(number, i, len(points))
            section_rows.append(revolve_row(mesh, point, normal, segments, angle0, seam, uv_of))
        if pieces_of is not None:
            for i in range(len(section_rows) - 1):
                mesh.add_band(section_rows[i], section_rows[i + 1], pieces_of(number, i), closed=not seam)
        rows.append(section_rows)
    return rows


def planar_uv(low, high, u_range, v_range, flip_u):
    """Texture coordinates projected along x: u from z, v from y (v stored negative, top of the picture up)."""
    def uv(position):
        tz = (position[2] - low[2]) / (high[2] - low[2])
        ty = (position[1] - low[1]) / (high[1] - low[1])
        if flip_u:
            tz = 1.0 - tz
        u = u_range[0] + (u_range[1] - u_range[0]) * tz
        v = v_range[0] + (v_range[1] - v_range[0]) * ty
        return (u, v)
    return uv


# ---------------------------------------------------------------------------------------------------
# The tyre: 40 segments with a seam column, four profile sections (front sidewall, two halves of the
# rounded tread, rear sidewall) meeting at duplicated rows; one strip per column and section.

TYRE_LOW = (-25.787308 - 11.5545, 0.015257 - 83.1175, -0.006735 - 83.1175)
TYRE_HIGH = (-25.787308 + 11.5545, 0.015257 + 83.1175, -0.006735 + 83.1175)


def make_tyre():
    mesh = Mesh("tyre")
    centre_r = 72.5
    half_width, half_height = 11.55, 10.6

    def sidewall(alpha_degrees, sign):
        a = math.radians(alpha_degrees)
        return (sign * half_width * math.cos(a), centre_r + half_height * math.sin(a))

    shoulder_alpha = 48.0
    shoulder = sidewall(shoulder_alpha, -1.0)
    crown = 83.1175
    rise = crown - shoulder[1]

    def tread(t):
        u = shoulder[0] + (-2.0 * shoulder[0]) * t
        return (u, crown - rise * (u / shoulder[0]) ** 2)

    front = [sidewall(a, -1.0) for a in (-48.0, -24.0, 0.0, 24.0, shoulder_alpha)]
    tread_points = [tread(k / 7.0) for k in range(8)]
    rear = [sidewall(a, 1.0) for a in (shoulder_alpha, 24.0, 0.0, -24.0, -48.0)]
    sections = [(front, 1.0), (tread_points[:5], 1.0), (tread_points[4:], 1.0), (rear, 1.0)]
    # Outward side: the profile runs from the front bead over the crown to the rear bead (x increasing at
    # the top), so the left-hand normal (-dr, dx) points away from the tyre's core.

    # v runs across the profile: the sidewalls take the outer quarters of the picture, the tread the middle.
    spans = [(0.0, 0.25), (0.25, 0.25 + 0.5 * 4 / 7), (0.25 + 0.5 * 4 / 7, 0.75), (0.75, 1.0)]

    def uv_of_row(section, i, count):
        lo, hi = spans[section]
        s = lo + (hi - lo) * i / (count - 1)
        v = -(0.877 - 0.757 * s)
        return lambda j, position: (j / 40.0 - 0.008, v)

    # The strips run along the profile, one per column and section.
    for rows in revolve_sections(mesh, sections, 40, 0.0, True, None, uv_of_row):
        for j in range(40):
            mesh.add_band([row[j] for row in rows], [row[j + 1] for row in rows], [len(rows) - 1])
    mesh.fit_box(TYRE_LOW, TYRE_HIGH)
    return mesh


# ---------------------------------------------------------------------------------------------------
# The rim: an outer shell (inner barrel, front flange, rolled lip, outer barrel and rear flange) of 30
# segments, and a dished face of 48 segments set into it.

RIM_LIP = 65.717


def make_rim():
    mesh = Mesh("rim")
    lip_centre = (-35.2, RIM_LIP - 1.488)

    def flange(r):
        # Rounds over into the lip, where it stands upright.
        t = (lip_centre[1] - r) / (lip_centre[1] - 57.3)
        return (-36.688 + 0.788 * t * t, r)

    lip = [(lip_centre[0] + 1.488 * math.cos(math.radians(a)), lip_centre[1] + 1.488 * math.sin(math.radians(a)))
           for a in (180.0, 135.0, 90.0, 45.0)]
    shell = [
        ([(-31.0, 57.0), (-33.5, 57.0), (-36.0, 57.0)], 1.0),               # inner barrel, facing the axle
        ([flange(r) for r in (57.3, 59.6, 61.9, lip_centre[1])], 1.0),     # flange face, gently convex
        (lip, 1.0),                                                         # rolled lip
        ([lip[-1], (-17.5, 62.0), (-15.020, RIM_LIP)], 1.0),                # outer barrel, rear flange
    ]

    def bezier(p0, p1, p2, t):
        return tuple((1 - t) ** 2 * a + 2 * (1 - t) * t * b + t * t * c for a, b, c in zip(p0, p1, p2))

    dish_face = [bezier((-31.0, 57.6), (-26.5, 50.5), (-27.5, 43.0), t) for t in (0.0, 1 / 3, 2 / 3, 1.0)]
    dish = [
        (dish_face, -1.0),                                                  # the dished face
        ([(-27.5, 43.0), (-30.5, 41.0)], -1.0),                             # step forward
        ([(-30.5, 41.0), (-31.3, 38.5), (-31.5, 36.0)], -1.0),              # mounting ring
        ([(-31.5, 36.0), (-29.0, 33.0)], -1.0),                             # inner lip, under the hub
    ]
    no_uv = lambda section, i, count: (lambda j, position: (0.0, 0.0))
    # Strips of six quads round the shell and of four round the dish (one band of the dish mixes fours
    # and fives), 133 strips in all.
    revolve_sections(mesh, shell, 30, 0.0, False, lambda section, i: [6] * 5, no_uv)
    revolve_sections(mesh, dish, 48, 0.0, False,
                     lambda section, i: [4] * 7 + [5] * 4 if (section, i) == (0, 0) else [4] * 12, no_uv)
    low = (min(p[0] for p in mesh.positions), -RIM_LIP, -RIM_LIP * math.cos(math.radians(6.0)))
    high = (max(p[0] for p in mesh.positions), RIM_LIP, RIM_LIP * math.cos(math.radians(6.0)))
    uv = planar_uv(low, high, (-0.042, 1.0), (-1.0, 0.0), False)
    mesh.uvs = [uv(p) for p in mesh.positions]
    return mesh


# ---------------------------------------------------------------------------------------------------
# The hub: a closed body of 24 segments, a raised cap in front (the logo side) and a plain back, each end
# closed by a fan around a centre vertex.

HUB_Y = (-0.095817 - 35.043, -0.095817 + 35.043)
HUB_Z = (-0.021260 - 35.043, -0.021260 + 35.043)
HUB_R = 35.043


def make_hub():
    mesh = Mesh("hub")
    dome = [(-41.0 - 4.394 * math.cos(math.radians(a)), 21.0 * math.sin(math.radians(a)))
            for a in (18.0, 36.0, 54.0, 72.0, 90.0)]
    front = dome + [(-40.2, 22.2), (-39.6, 27.0), (-39.3, 31.5), (-38.4, 34.3), (-37.2, HUB_R)]
    back = [(-37.2, HUB_R), (-25.0, HUB_R), (-12.5, HUB_R), (-8.0, 34.2), (-6.55, 31.0), (-6.357, 24.0)]
    # Front section: row normals from the pole onwards, with the pole itself as the first neighbour.
    front_pole, back_pole = (-45.394, 0.0), (-6.357, 0.0)
    rows = []
    for number, (points, ends) in enumerate(((front, (front_pole, None)), (back, (None, back_pole)))):
        extended = ([ends[0]] if ends[0] else []) + points + ([ends[1]] if ends[1] else [])
        normals = profile_normals(extended, 1.0)
        if ends[0]:
            normals = normals[1:]
        if ends[1]:
            normals = normals[:-1]
        section_rows = [revolve_row(mesh, p, n, 24, 0.0, False, lambda j, position: (0.0, 0.0))
                        for p, n in zip(points, normals)]
        for i in range(len(section_rows) - 1):
            # One band of the back is cut in two strips so the hub has 39 strips in all.
            pieces = [12, 12] if (number == 1 and i == 0) else [24]
            mesh.add_band(section_rows[i], section_rows[i + 1], pieces, closed=True)
        rows.append(section_rows)
    front_centre = mesh.add_vertex((front_pole[0], 0.0, 0.0), (-1.0, 0.0, 0.0))
    back_centre = mesh.add_vertex((back_pole[0], 0.0, 0.0), (1.0, 0.0, 0.0))
    mesh.add_fan_pairs(front_centre, rows[0][0])
    mesh.add_fan_pairs(back_centre, rows[1][-1])
    mesh.fit_box((front_pole[0], HUB_Y[0], HUB_Z[0]), (back_pole[0], HUB_Y[1], HUB_Z[1]))
    low = (0.0, HUB_Y[0], HUB_Z[0])
    high = (0.0, HUB_Y[1], HUB_Z[1])
    # Seen from the front (-x) the picture's right is -z and its top is +y.
    uv = planar_uv(low, high, (0.001, 1.0), (-0.001, -0.999), True)
    mesh.uvs = [uv(p) for p in mesh.positions]
    return mesh


# ---------------------------------------------------------------------------------------------------
# The fork: a post with a rounded foot around the axle, extruded along x. Its outline in the (y, z) plane
# is a half circle of radius 8 about the axle, two straight sides and a flat top; the top corners are
# hard edges, so the outline carries 51 vertices per side (the seam and the second corner doubled).

FORK_X = (-9.643, 5.357)
FORK_TOP = 328.957


def make_fork():
    mesh = Mesh("fork")
    radius = 8.0
    # Outline from the top corner at -z, down the -z side, round the foot, up the +z side, along the top.
    # (y, z) from (0, -8) round the bottom to (0, +8).
    foot = [(-radius * math.sin(math.radians(a)), -radius * math.cos(math.radians(a))) for a in
            [180.0 * k / 46 for k in range(47)]]
    corner_a = (FORK_TOP, -radius)
    corner_b = (FORK_TOP, radius)
    outline = [corner_a] + foot + [corner_b]              # 49 distinct points
    assert len(outline) == 49

    def outline_normal(k):
        y, z = outline[k]
        if k == 0 or k == len(outline) - 1:
            return (0.0, 0.0, -1.0) if z < 0 else (0.0, 0.0, 1.0)
        if abs(y) < 1e-9 and abs(abs(z) - radius) < 1e-9:
            return (0.0, 0.0, math.copysign(1.0, z))
        return (0.0, y / radius, z / radius)

    perimeter = [0.0]
    for k in range(1, len(outline)):
        perimeter.append(perimeter[-1] + math.dist(outline[k - 1], outline[k]))
    total = perimeter[-1] + 2.0 * radius

    def side_uv(distance, x):
        return (-1.0 / 24.0 + distance / total, -(x - FORK_X[0]) / (FORK_X[1] - FORK_X[0]))

    rows = []
    for x in FORK_X:
        row = []
        for k, (y, z) in enumerate(outline):
            row.append(mesh.add_vertex((x, y, z), outline_normal(k), side_uv(perimeter[k], x)))
        # The top edge, with normals of its own: corner b again, then corner a closing the loop.
        row.append(mesh.add_vertex((x, corner_b[0], corner_b[1]), (0.0, 1.0, 0.0), side_uv(perimeter[-1], x)))
        row.append(mesh.add_vertex((x, corner_a[0], corner_a[1]), (0.0, 1.0, 0.0), side_uv(total, x)))
        rows.append(row)
    # The sides: 48 quads from corner a round the foot to corner b in 36 strips, then the top in one.
    mesh.add_band(rows[0][:49], rows[1][:49], [2] * 12 + [1] * 24)
    mesh.add_band(rows[0][49:], rows[1][49:], [1])
    for x, normal_x in ((FORK_X[0], -1.0), (FORK_X[1], 1.0)):
        cap = []
        for k, (y, z) in enumerate(outline):
            u = -1.0 / 24.0 + (z + radius) / (2.0 * radius)
            v = -(y + radius) / (FORK_TOP + radius)
            # The flat ends get normals leaning outwards at their rims, as on a bar with rounded edges,
            # so the reflection runs across them instead of filling them with one colour.
            lean = outline_normal(k)
            normal = (normal_x, 0.45 * lean[1], 0.45 * lean[2])
            cap.append(mesh.add_vertex((x, y, z), normal, (u, v)))
        mesh.add_convex_cap(cap)
    return mesh


# ---------------------------------------------------------------------------------------------------
# The ground, exactly as the scene expects it.

def make_ground():
    mesh = Mesh("ground")
    positions = [(2282.8843, -83.0854, 2712.9832), (2282.8843, -83.0854, -786.7825),
                 (-2420.3337, -83.0854, -786.7825), (-2420.3337, -83.0854, 2712.9832)]
    uvs = [(49.975, -49.975), (49.975, -0.025), (0.025, -0.025), (0.025, -49.975)]
    for p, uv in zip(positions, uvs):
        mesh.add_vertex(p, (0.0, 1.0, 0.0), uv)
    mesh.add_strip([3, 0, 2, 1])
    mesh.faces = [(0, 1, 2), (2, 3, 0)]
    return mesh


# ---------------------------------------------------------------------------------------------------
# Output

EXPECTED = {
    # name: (vertices, faces, strips, box low, box high, u range, v range)
    "tyre": (779, 1200, 160, (-37.342, -83.102, -83.124), (-14.233, 83.133, 83.111), (-0.008, 0.992), (-0.877, -0.120)),
    "ground": (4, 2, 1, (-2420.334, -83.085, -786.782), (2282.884, -83.085, 2712.983), (0.025, 49.975), (-49.975, -0.025)),
    "rim": (948, 1272, 133, (-36.688, -65.717, -65.357), (-15.020, 65.717, 65.357), (-0.042, 1.0), (-1.0, 0.0)),
    "hub": (386, 720, 39, (-45.394, -35.139, -35.064), (-6.357, 34.947, 35.022), (0.001, 1.0), (-0.999, -0.001)),
    "fork": (200, 192, 39, (-9.643, -8.0, -8.0), (5.357, 328.957, 8.0), (-0.042, 0.958), (-1.0, 0.0)),
}


def check(mesh):
    vertices, faces, strips, low, high, u_range, v_range = EXPECTED[mesh.name]
    assert len(mesh.positions) == vertices, (mesh.name, len(mesh.positions))
    assert len(mesh.faces) == faces, (mesh.name, len(mesh.faces))
    assert len(mesh.strips) == strips, (mesh.name, len(mesh.strips))
    assert sum(len(s) for s in mesh.strips) == faces + 2 * strips
    used = {i for face in mesh.faces for i in face}
    assert used == set(range(vertices)), (mesh.name, "unused vertices", set(range(vertices)) - used)
    for axis in range(3):
        values = [f32(p[axis]) for p in mesh.positions]
        assert round(min(values), 3) == low[axis] and round(max(values), 3) == high[axis], \
            (mesh.name, axis, min(values), max(values))
    us = [f32(uv[0]) for uv in mesh.uvs]
    vs = [f32(uv[1]) for uv in mesh.uvs]
    assert round(min(us), 3) == u_range[0] and round(max(us), 3) == u_range[1], (mesh.name, min(us), max(us))
    assert round(min(vs), 3) == v_range[0] and round(max(vs), 3) == v_range[1], (mesh.name, min(vs), max(vs))
    for a, b, c in mesh.faces:
        geometric = cross(sub(mesh.positions[b], mesh.positions[a]), sub(mesh.positions[c], mesh.positions[a]))
        assert dot(geometric, geometric) > 0.0, (mesh.name, "degenerate", (a, b, c))
        assert dot(geometric, mesh.normals[a]) + dot(geometric, mesh.normals[b]) + \
            dot(geometric, mesh.normals[c]) > 0.0, (mesh.name, "faces inward", (a, b, c))


def literal(value):
    value = f32(value)
    if value == 0.0:
        return "0.0f"
    for digits in range(6, 10):
        text = "%.*g" % (digits, value)
        if f32(float(text)) == value:
            break
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def table(kind, name, values, per_line):
    lines = []
    for k in range(0, len(values), per_line):
        lines.append("    " + ", ".join(values[k:k + per_line]) + ",")
    return "const %s %s[%d] = {\n%s\n};\n" % (kind, name, len(values), "\n".join(lines))


def write_mesh(root, mesh, prefix):
    positions = [literal(c) for p in mesh.positions for c in p]
    uvs = [literal(c) for uv in mesh.uvs for c in uv]
    normals = [literal(c) for n in mesh.normals for c in n]
    faces = [str(i) for face in mesh.faces for i in face]
    strips = [str(i) for strip in mesh.strips for i in strip]
    lengths = [str(len(strip) - 2) for strip in mesh.strips]
    text = ("// Generated by tools/mesh_gen/mesh_gen.py; edit the generator, not this file.\n"
            "#include \"scene/mesh_arrays.h\"\n\n")
    text += table("float", prefix + "Positions", positions, 9) + "\n"
    text += table("float", prefix + "Uvs", uvs, 8) + "\n"
    text += table("float", prefix + "Normals", normals, 9) + "\n"
    text += table("std::uint16_t", prefix + "Faces", faces, 15) + "\n"
    text += table("std::uint16_t", prefix + "Strips", strips, 16) + "\n"
    text += table("std::uint16_t", prefix + "StripLengths", lengths, 16)
    write(os.path.join(root, "scene", "mesh_%s.cpp" % mesh.name), text)


def write_header(root, meshes):
    text = ("// Generated by tools/mesh_gen/mesh_gen.py; edit the generator, not this file.\n"
            "// The arrays behind meshTable, one set per mesh.\n"
            "#pragma once\n\n#include <cstdint>\n")
    for mesh, prefix in meshes:
        v, f, s = len(mesh.positions), len(mesh.faces), len(mesh.strips)
        text += "\n"
        text += "extern const float %sPositions[%d];\n" % (prefix, 3 * v)
        text += "extern const float %sUvs[%d];\n" % (prefix, 2 * v)
        text += "extern const float %sNormals[%d];\n" % (prefix, 3 * v)
        text += "extern const std::uint16_t %sFaces[%d];\n" % (prefix, 3 * f)
        text += "extern const std::uint16_t %sStrips[%d];\n" % (prefix, f + 2 * s)
        text += "extern const std::uint16_t %sStripLengths[%d];\n" % (prefix, s)
    write(os.path.join(root, "scene", "mesh_arrays.h"), text)


def write(path, text):
    with open(path, "w", newline="\n") as handle:
        handle.write(text)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    meshes = [(make_tyre(), "tyre"), (make_ground(), "ground"), (make_rim(), "rim"), (make_hub(), "hub"),
              (make_fork(), "fork")]
    for mesh, _ in meshes:
        check(mesh)
    for mesh, prefix in meshes:
        write_mesh(root, mesh, prefix)
    write_header(root, meshes)


if __name__ == "__main__":
    main()
