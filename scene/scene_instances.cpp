/*
 * Turns a read-only mesh record into an instance with its own interleaved vertices, which
 * animation can rewrite. Only the vertex array is allocated and freed here; the other pointers
 * still lead into the compiled-in data. An instance must start zeroed, since building begins by
 * freeing.
 */
#include "scene/scene_internal.h"

#include <new>

void FreeMeshInstance(MeshInstance& instance) {
    // The counts keep their values, so null vertices are the sign of a freed instance.
    delete[] instance.vertices;
    instance.vertices = nullptr;
}

void BuildMeshInstance(MeshInstance& instance, int index) {
    const MeshRecord& record = meshTable[index];
    // A second build without a release in between must not lose the first array.
    FreeMeshInstance(instance);

    instance.vertexCount = record.vertexCount;
    instance.faceCount = record.faceCount;
    instance.stripCount = record.stripCount;
    for (int k = 0; k < 3; ++k) {
        instance.referencePoint[k] = record.referencePoint[k];
    }
    instance.positions = record.positions;
    instance.normals = record.normals;
    instance.faces = record.faces;
    instance.strips = record.strips;
    instance.stripLengths = record.stripLengths;

    instance.vertices = new (std::nothrow) SceneVertex[record.vertexCount];
    if (instance.vertices == nullptr) {
        // With zero counts, loops over the vertices or faces do nothing either.
        instance.vertexCount = 0;
        instance.faceCount = 0;
        return;
    }
    // The tread repeats eight times round the tyre.
    const float uScale = index == kMeshTyre ? 8.0f : 1.0f;
    for (int k = 0; k < record.vertexCount; ++k) {
        SceneVertex& v = instance.vertices[k];
        v.x = record.positions[3 * k];
        v.y = record.positions[3 * k + 1];
        v.z = record.positions[3 * k + 2];
        v.nx = record.normals[3 * k];
        v.ny = record.normals[3 * k + 1];
        v.nz = record.normals[3 * k + 2];
        // A u of 0.25 on the tyre becomes 2.0, two whole repeats.
        const float u = record.uvs[2 * k] * uScale;
        const float vv = record.uvs[2 * k + 1];
        v.u0 = v.u1 = v.u2 = u;
        v.v0 = v.v1 = v.v2 = vv;
    }
}
