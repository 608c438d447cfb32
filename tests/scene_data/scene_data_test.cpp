/*
 * Checks the records in meshTable and the scene's starting state against values written down here.
 * The parameterised tests take a mesh index that picks both the record and its row in kExpected,
 * so the two tables must keep the same order. Counts and index bounds come first because the loops
 * over strips, normals and extents rely on them to stay inside the arrays. Strips and faces are
 * compared through one canonical form of a triangle, so neither list order nor starting corner
 * matters. Further tests cover the copied meshes, the ground rectangle and the round wheel parts.
 */
#include "scene/scene_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One row per mesh, found by mesh index. The box and texture limits are held to three decimals and
// are compared with values passed through Round3, so a new entry must be rounded the same way.
struct Expected {
    const char* name;
    int vertices, faces, strips, spare1, spare2, largestIndex;
    std::array<double, 3> boxLow, boxHigh;
    std::array<double, 2> uRange, vRange;
};

// clang-format off
const Expected kExpected[kMeshCount] = {
    {"tyre", 779, 1200, 160, 39, 0, 778, {-37.342, -83.102, -83.124}, {-14.233, 83.133, 83.111}, {-0.008, 0.992}, {-0.877, -0.120}},
    {"tyre copy", 779, 1200, 160, 39, 0, 778, {-37.342, -83.102, -83.124}, {-14.233, 83.133, 83.111}, {-0.008, 0.992}, {-0.877, -0.120}},
    {"ground", 4, 2, 1, 38, -1, 3, {-2420.334, -83.085, -786.782}, {2282.884, -83.085, 2712.983}, {0.025, 49.975}, {-49.975, -0.025}},
    {"ground copy", 4, 2, 1, 38, -1, 3, {-2420.334, -83.085, -786.782}, {2282.884, -83.085, 2712.983}, {0.025, 49.975}, {-49.975, -0.025}},
    {"rim", 948, 1272, 133, 39, 0, 947, {-36.688, -65.717, -65.357}, {-15.020, 65.717, 65.357}, {-0.042, 1.0}, {-1.0, 0.0}},
    {"hub", 386, 720, 39, 39, 0, 385, {-45.394, -35.139, -35.064}, {-6.357, 34.947, 35.022}, {0.001, 1.0}, {-0.999, -0.001}},
    {"hub copy", 386, 720, 39, 39, 0, 385, {-45.394, -35.139, -35.064}, {-6.357, 34.947, 35.022}, {0.001, 1.0}, {-0.999, -0.001}},
    {"fork", 200, 192, 39, 39, 0, 199, {-9.643, -8.0, -8.0}, {5.357, 328.957, 8.0}, {-0.042, 0.958}, {-1.0, 0.0}},
};
// clang-format on

double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

using Triangle = std::array<int, 3>;

// The same triangle with the same winding, whichever vertex it starts with.
Triangle Canonical(Triangle t) {
    // Turning the corners keeps their cyclic order and so the winding: {5, 2, 9} becomes {2, 9,
    // 5}, while the mirrored {5, 9, 2} becomes {2, 5, 9} and stays different. The smallest value
    // is one of the three, so the loop ends after at most two turns.
    while (t[0] != std::min({t[0], t[1], t[2]})) {
        t = {t[1], t[2], t[0]};
    }
    return t;
}

// Widens the stored floats to double, so the edge and cross products built from them lose little
// to rounding.
std::array<double, 3> Vertex(const MeshRecord& r, int i) {
    return {r.positions[3 * i], r.positions[3 * i + 1], r.positions[3 * i + 2]};
}

class MeshRecordTest : public ::testing::TestWithParam<int> {};

TEST_P(MeshRecordTest, CountsAndIndexBounds) {
    const MeshRecord& r = meshTable[GetParam()];
    const Expected& e = kExpected[GetParam()];
    EXPECT_EQ(r.vertexCount, e.vertices);
    EXPECT_EQ(r.faceCount, e.faces);
    EXPECT_EQ(r.stripCount, e.strips);
    EXPECT_EQ(r.spare1, e.spare1);
    EXPECT_EQ(r.spare2, e.spare2);
    EXPECT_EQ(r.extra1, nullptr);
    EXPECT_EQ(r.extra2, nullptr);
    EXPECT_EQ(r.extra3, nullptr);

    // Strip lengths count triangles, not indices, which is why their sum has to equal the face
    // count. The ground has one strip of length 2 for its 2 faces.
    int lengthSum = 0;
    for (int k = 0; k < r.stripCount; ++k) {
        EXPECT_GE(r.stripLengths[k], 1);
        lengthSum += r.stripLengths[k];
    }
    EXPECT_EQ(lengthSum, r.faceCount);

    const int faceIndices = 3 * r.faceCount;
    // A strip of n triangles takes n + 2 indices, so the whole list holds one per face plus two
    // per strip: 1200 + 2 * 160 = 1520 for the tyre.
    const int stripIndices = r.faceCount + 2 * r.stripCount;
    const int largestFace = *std::max_element(r.faces, r.faces + faceIndices);
    const int largestStrip = *std::max_element(r.strips, r.strips + stripIndices);
    // The expected value is the vertex count less one in each row, such as 778 for 779 vertices. A
    // larger index would read past the vertex arrays, a smaller maximum would leave the last
    // vertex unused.
    EXPECT_EQ(largestFace, e.largestIndex);
    EXPECT_EQ(largestStrip, e.largestIndex);
}

TEST_P(MeshRecordTest, StripsDescribeTheFaceTriangles) {
    const MeshRecord& r = meshTable[GetParam()];
    // Counting occurrences instead of keeping a set lets the comparison below notice a triangle
    // that one of the lists holds more often than the other.
    std::map<Triangle, int> fromFaces;
    for (int f = 0; f < r.faceCount; ++f) {
        ++fromFaces[Canonical({r.faces[3 * f], r.faces[3 * f + 1], r.faces[3 * f + 2]})];
    }
    std::map<Triangle, int> fromStrips;
    const std::uint16_t* s = r.strips;
    for (int k = 0; k < r.stripCount; ++k) {
        for (int t = 0; t < r.stripLengths[k]; ++t) {
            // Every second triangle of a strip is wound the other way round.
            const Triangle tri = t % 2 ? Triangle{s[t + 1], s[t], s[t + 2]} : Triangle{s[t], s[t + 1], s[t + 2]};
            // The ground strip 3, 0, 2, 1 shows the rule: t = 0 gives {3, 0, 2}, canonically {0,
            // 2, 3}, and t = 1 gives {2, 0, 1}, canonically {0, 1, 2}. These are the ground's
            // faces {2, 3, 0} and {0, 1, 2}.
            ++fromStrips[Canonical(tri)];
        }
        // Strips lie end to end without shared indices, so the next one starts after this one's
        // length plus two.
        s += r.stripLengths[k] + 2;
    }
    EXPECT_EQ(fromStrips, fromFaces);
    for (const auto& [triangle, count] : fromFaces) {
        EXPECT_EQ(count, 1) << "triangle listed twice";
    }
}

TEST_P(MeshRecordTest, NormalsAreUnitAndTrianglesFaceTheirNormals) {
    const MeshRecord& r = meshTable[GetParam()];
    for (int i = 0; i < r.vertexCount; ++i) {
        const float* n = r.normals + 3 * i;
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-5) << "vertex " << i;
    }
    // Front faces are the ones the device keeps with its default culling: their edge cross product
    // points along the vertex normals. A mesh wound the wrong way would vanish on screen.
    for (int f = 0; f < r.faceCount; ++f) {
        const int i0 = r.faces[3 * f], i1 = r.faces[3 * f + 1], i2 = r.faces[3 * f + 2];
        const auto p0 = Vertex(r, i0), p1 = Vertex(r, i1), p2 = Vertex(r, i2);
        const std::array<double, 3> a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const std::array<double, 3> b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        // The cross product of the two edges leaving p0. Its direction follows the winding and its
        // length is twice the triangle's area, so a length near zero means corners that coincide
        // or lie in a line.
        const std::array<double, 3> c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        // Summing over the three corners tests the face against their combined normal, so a single
        // smoothed normal may lean away without failing the face.
        double along = 0.0;
        for (int i : {i0, i1, i2}) {
            along += c[0] * r.normals[3 * i] + c[1] * r.normals[3 * i + 1] + c[2] * r.normals[3 * i + 2];
        }
        EXPECT_GT(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), 1e-6) << "degenerate face " << f;
        EXPECT_GT(along, 0.0) << "face " << f;
    }
}

TEST_P(MeshRecordTest, ExtentsAndTextureRanges) {
    const MeshRecord& r = meshTable[GetParam()];
    const Expected& e = kExpected[GetParam()];
    for (int axis = 0; axis < 3; ++axis) {
        // The limits start far outside the data, so the first vertex replaces both.
        double lo = 1e30, hi = -1e30;
        for (int i = 0; i < r.vertexCount; ++i) {
            lo = std::min<double>(lo, r.positions[3 * i + axis]);
            hi = std::max<double>(hi, r.positions[3 * i + axis]);
        }
        // Exact comparison works here because Round3 divides a whole number by 1000, which yields
        // the same double as the three-decimal literal in the table.
        EXPECT_EQ(Round3(lo), e.boxLow[axis]) << "axis " << axis;
        EXPECT_EQ(Round3(hi), e.boxHigh[axis]) << "axis " << axis;
        if (GetParam() <= 1) {  // the tyre's reference point is the centre of its box
            EXPECT_NEAR(r.referencePoint[axis], (lo + hi) / 2.0, 1e-4);
        }
    }
    for (int c = 0; c < 2; ++c) {
        double lo = 1e30, hi = -1e30;
        for (int i = 0; i < r.vertexCount; ++i) {
            lo = std::min<double>(lo, r.uvs[2 * i + c]);
            hi = std::max<double>(hi, r.uvs[2 * i + c]);
        }
        const auto& range = c == 0 ? e.uRange : e.vRange;
        EXPECT_EQ(Round3(lo), range[0]) << (c == 0 ? "u" : "v");
        EXPECT_EQ(Round3(hi), range[1]) << (c == 0 ? "u" : "v");
    }
}

// Test names may hold letters, digits and underscores, so the space in "tyre copy" has to be
// replaced. The names must also differ from each other, and Range leaves out its upper end.
INSTANTIATE_TEST_SUITE_P(AllMeshes, MeshRecordTest, ::testing::Range(0, kMeshCount), [](const auto& info) {
    std::string name = kExpected[info.param].name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

TEST(MeshTable, CopiesEqualTheirOriginals) {
    for (const auto& [copy, original] : {std::pair{1, 0}, std::pair{3, 2}, std::pair{6, 5}}) {
        const MeshRecord& c = meshTable[copy];
        const MeshRecord& o = meshTable[original];
        // The counts are asserted first because the byte lengths below come from the original;
        // with a smaller copy the comparisons would run past its arrays.
        ASSERT_EQ(c.vertexCount, o.vertexCount);
        ASSERT_EQ(c.faceCount, o.faceCount);
        ASSERT_EQ(c.stripCount, o.stripCount);
        EXPECT_EQ(std::memcmp(c.referencePoint, o.referencePoint, sizeof(c.referencePoint)), 0);
        // Sizes per element: 12 bytes for three floats, 8 for two floats, 6 for three 16-bit
        // indices.
        EXPECT_EQ(std::memcmp(c.positions, o.positions, 12u * o.vertexCount), 0);
        EXPECT_EQ(std::memcmp(c.uvs, o.uvs, 8u * o.vertexCount), 0);
        EXPECT_EQ(std::memcmp(c.normals, o.normals, 12u * o.vertexCount), 0);
        EXPECT_EQ(std::memcmp(c.faces, o.faces, 6u * o.faceCount), 0);
        EXPECT_EQ(std::memcmp(c.strips, o.strips, 2u * (o.faceCount + 2 * o.stripCount)), 0);
        EXPECT_EQ(std::memcmp(c.stripLengths, o.stripLengths, 2u * o.stripCount), 0);
    }
}

TEST(MeshTable, GroundIsTheGivenRectangle) {
    const MeshRecord& g = meshTable[kMeshGround];
    const float positions[12] = {2282.8843f,  -83.0854f, 2712.9832f, 2282.8843f,  -83.0854f, -786.7825f,
                                 -2420.3337f, -83.0854f, -786.7825f, -2420.3337f, -83.0854f, 2712.9832f};
    const float uvs[8] = {49.975f, -49.975f, 49.975f, -0.025f, 0.025f, -0.025f, 0.025f, -49.975f};
    const std::uint16_t faces[6] = {0, 1, 2, 2, 3, 0};
    const std::uint16_t strips[4] = {3, 0, 2, 1};
    EXPECT_EQ(std::memcmp(g.positions, positions, sizeof(positions)), 0);
    EXPECT_EQ(std::memcmp(g.uvs, uvs, sizeof(uvs)), 0);
    EXPECT_EQ(std::memcmp(g.faces, faces, sizeof(faces)), 0);
    EXPECT_EQ(std::memcmp(g.strips, strips, sizeof(strips)), 0);
    EXPECT_EQ(g.stripLengths[0], 2);
    for (int i = 0; i < 4; ++i) {
        // Together with the unit length checked above, a y of 1 means that the normal points
        // straight up.
        EXPECT_EQ(g.normals[3 * i + 1], 1.0f);
    }
}

TEST(MeshTable, WheelPartsAreBodiesOfRevolutionAboutTheAxle) {
    // The tyre, rim and hub turn about the x axis: their vertices lie on rings of at least 24 about the
    // centre line of the box, and their normals have no component along the ring.
    for (int index : {kMeshTyre, kMeshRim, kMeshHub}) {
        const MeshRecord& r = meshTable[index];
        double loY = 1e30, hiY = -1e30, loZ = 1e30, hiZ = -1e30;
        for (int i = 0; i < r.vertexCount; ++i) {
            loY = std::min<double>(loY, r.positions[3 * i + 1]);
            hiY = std::max<double>(hiY, r.positions[3 * i + 1]);
            loZ = std::min<double>(loZ, r.positions[3 * i + 2]);
            hiZ = std::max<double>(hiZ, r.positions[3 * i + 2]);
        }
        // The centre is taken from the box and not assumed to be the origin: the hub's y runs from
        // -35.139 to 34.947, which puts its centre at about -0.096.
        const double cy = (loY + hiY) / 2, cz = (loZ + hiZ) / 2;
        // The key is the exact float, so the vertices of a ring must share the very same x to be
        // counted together.
        std::map<float, std::vector<double>> radiiByX;
        for (int i = 0; i < r.vertexCount; ++i) {
            const double y = r.positions[3 * i + 1] - cy, z = r.positions[3 * i + 2] - cz;
            const double radius = std::hypot(y, z);
            radiiByX[r.positions[3 * i]].push_back(radius);
            // Close to the axle the direction along the ring is ill-defined and the division by
            // the radius would magnify noise, so those vertices are passed over.
            if (radius > 1.0) {
                // (-z, y) / radius is the unit vector along the ring; its dot product with the
                // normal is the sideways part, which a surface of revolution does not have.
                const double tangential = (-z * r.normals[3 * i + 1] + y * r.normals[3 * i + 2]) / radius;
                EXPECT_NEAR(tangential, 0.0, 1e-3) << kExpected[index].name << " vertex " << i;
            }
        }
        for (auto& [x, radii] : radiiByX) {
            std::sort(radii.begin(), radii.end());
            std::size_t start = 0;
            for (std::size_t k = 1; k <= radii.size(); ++k) {
                // k runs one past the last element so that the final ring is closed too, and the
                // size test must come first to keep radii[k] in range. With one radius of 0 and 24
                // of 10, k = 1 closes the lone centre vertex and k = 25 closes a ring of 25 - 1 =
                // 24.
                if (k == radii.size() || radii[k] - radii[k - 1] > 1e-3) {
                    if (radii[start] > 1e-3) {  // the hub's two centre vertices stand alone
                        EXPECT_GE(k - start, 24u)
                            << kExpected[index].name << " ring at x " << x << " r " << radii[start];
                    }
                    start = k;
                }
            }
        }
    }
}

TEST(SceneState, StartingValues) {
    const SceneState s = InitialSceneState();
    // Comparing the bits pins the exact float, where a decimal literal would hide which
    // neighbouring value is meant.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.steerAngle), 0xBF99999Au);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.travelStep), 0x3D23D70Au);
    EXPECT_EQ(s.eyePosition.y, 100.0f);
    EXPECT_EQ(s.eyePosition.z, -100.0f);
    EXPECT_EQ(s.lightDirection.x, 1.0f);
    EXPECT_EQ(s.lightDirection.y, -1.0f);
    EXPECT_EQ(s.lightDirection.z, 1.0f);
    EXPECT_EQ(s.cameraDistance, 75.0f);
    EXPECT_EQ(s.lightAngle, -11.0f);
    EXPECT_EQ(s.rollSpeed, 1.0f);
    EXPECT_EQ(s.infoVisible, 1);
    EXPECT_EQ(s.manualDrive, 0);
    EXPECT_EQ(s.infoPage, 0);
    EXPECT_EQ(s.rollAngle, 0.0f);
    EXPECT_EQ(s.groundOffsetX, 0.0f);
    // No instance holds a vertex array at the start; SceneFixture, for one, builds them after
    // taking this state.
    for (const MeshInstance& m : s.meshInstances) {
        EXPECT_EQ(m.vertices, nullptr);
    }
    for (IDirectDrawSurface7* t : s.meshTextures) {
        EXPECT_EQ(t, nullptr);
    }
    EXPECT_EQ(s.environmentMap2, nullptr);
}

}  // namespace
