// Meshes on the card.
//
// A mesh is two lists (60-byte vertices and a triangle index list) plus the
// index ranges of its levels of detail, all levels living in the one index
// list. Upload copies the lists into one vertex array with a vertex buffer, an
// index buffer and, when the second UV set matches the vertex count, a buffer
// of its own for location 6. The first upload also keeps a copy of the
// vertices as the rest pose of morph blending, so that blending always starts
// from the same vertices however often the weights change.
//
// Instanced draws read their per-instance records from a buffer the caller
// owns. Where the context has base instances, the six instance attributes are
// pointed once per (buffer, stride, generation) and kept in the vertex array;
// every later batch of the same buffer only moves the base instance. Plain
// draws undo that set-up, since a shader reading locations 12 and 13 must then
// see the constants (1, 1, 1, 0) and (0, 0, 0, 0). Without base instances the
// attributes are pointed at the first record for every draw and disabled
// again afterwards.

#include "assets/mesh/Mesh.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

bool glLoaded() {
    return glGenVertexArrays != nullptr;
}

bool hasBaseInstance() {
    return GLAD_GL_ARB_base_instance && glDrawElementsInstancedBaseInstance != nullptr;
}

void setInstanceConstants() {
    glVertexAttrib4f(12, 1.0f, 1.0f, 1.0f, 0.0f);
    glVertexAttrib4f(13, 0.0f, 0.0f, 0.0f, 0.0f);
}

const void* byteOffset(uint64_t bytes) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(bytes));
}

// Points locations 8 to 13 at the records starting `base` bytes into the
// bound GL_ARRAY_BUFFER.
void pointInstanceAttributes(uint64_t base, uint64_t stride) {
    const GLsizei s = static_cast<GLsizei>(stride);
    for (GLuint k = 0; k < 4; ++k) {
        glEnableVertexAttribArray(8 + k);
        glVertexAttribPointer(8 + k, 4, GL_FLOAT, GL_FALSE, s, byteOffset(base + 16 * k));
        glVertexAttribDivisor(8 + k, 1);
    }
    if (stride < 96) {
        glDisableVertexAttribArray(12);
        glDisableVertexAttribArray(13);
        setInstanceConstants();
    } else {
        glEnableVertexAttribArray(12);
        glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, s, byteOffset(base + 64));
        glVertexAttribDivisor(12, 1);
        glEnableVertexAttribArray(13);
        glVertexAttribPointer(13, 4, GL_FLOAT, GL_FALSE, s, byteOffset(base + 80));
        glVertexAttribDivisor(13, 1);
    }
}

} // namespace

Mesh::~Mesh() {
    if (vao != 0) {
        glDeleteVertexArrays(1, &vao);
    }
    const GLuint buffers[3] = {vbo, ibo, uv2Vbo};
    for (GLuint buffer : buffers) {
        if (buffer != 0) {
            glDeleteBuffers(1, &buffer);
        }
    }
}

void Mesh::upload() {
    if (restVertices.empty()) {
        restVertices = vertices;
    }
    if (lods.empty()) {
        lods.push_back({0, static_cast<uint32_t>(indices.size()), 0.0f});
    }
    for (const MeshVertex& v : vertices) {
        if (v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3] > 0.0f) {
            skinned = true;
            break;
        }
    }
    if (!glLoaded()) {
        return;
    }
    if (vao == 0) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)), vertices.data(),
                 morphPositions.empty() ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);

    bindVertexAttributes();
    constexpr GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(3);
    glVertexAttribIPointer(3, 4, GL_UNSIGNED_SHORT, stride, byteOffset(offsetof(MeshVertex, joints)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, byteOffset(offsetof(MeshVertex, weights)));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, byteOffset(offsetof(MeshVertex, color)));

    if (uv2.empty() || uv2.size() != vertices.size()) {
        glDisableVertexAttribArray(6);
    } else {
        if (uv2Vbo == 0) {
            glGenBuffers(1, &uv2Vbo);
        }
        glBindBuffer(GL_ARRAY_BUFFER, uv2Vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uv2.size() * sizeof(glm::vec2)), uv2.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(6);
        glVertexAttribPointer(6, 2, GL_FLOAT, GL_FALSE, sizeof(glm::vec2), nullptr);
    }
    glBindVertexArray(0);
    updateBounds();
}

void Mesh::updateBounds() {
    if (vertices.empty()) {
        return;
    }
    boundsMin = boundsMax = vertices[0].position;
    for (const MeshVertex& v : vertices) {
        boundsMin = glm::min(boundsMin, v.position);
        boundsMax = glm::max(boundsMax, v.position);
    }
    center = (boundsMin + boundsMax) * 0.5f;
    radius = 0.0f;
    for (const MeshVertex& v : vertices) {
        radius = std::max(radius, glm::length(v.position - center));
    }
}

void Mesh::computeNormals() {
    for (MeshVertex& v : vertices) {
        v.normal = glm::vec3(0.0f);
    }
    const size_t triangles = indices.size() / 3;
    for (size_t t = 0; t < triangles; ++t) {
        const uint32_t i0 = indices[t * 3], i1 = indices[t * 3 + 1], i2 = indices[t * 3 + 2];
        const glm::vec3& p0 = vertices[i0].position;
        const glm::vec3 n = glm::cross(vertices[i1].position - p0, vertices[i2].position - p0);
        vertices[i0].normal += n;
        vertices[i1].normal += n;
        vertices[i2].normal += n;
    }
    for (MeshVertex& v : vertices) {
        const float length = glm::length(v.normal);
        v.normal = length > 1e-12f ? v.normal / length : glm::vec3(0.0f, 1.0f, 0.0f);
    }
}

bool Mesh::repairNormals() {
    int counted = 0, away = 0, agreeing = 0;
    const size_t triangles = indices.size() / 3;
    for (size_t t = 0; t < triangles; ++t) {
        const MeshVertex& a = vertices[indices[t * 3]];
        const MeshVertex& b = vertices[indices[t * 3 + 1]];
        const MeshVertex& c = vertices[indices[t * 3 + 2]];
        const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        const float faceLength = glm::length(face);
        if (faceLength < 1e-12f) {
            continue;
        }
        const glm::vec3 sum = a.normal + b.normal + c.normal;
        const float sumLength = glm::length(sum);
        if (sumLength < 1e-6f) {
            continue;
        }
        const float cosine = glm::dot(face / faceLength, sum / sumLength);
        ++counted;
        if (cosine < -0.3f) {
            ++away;
        }
        if (cosine > 0.3f) {
            ++agreeing;
        }
    }
    if (counted > 3 && away * 10 >= counted * 4 && counted >= agreeing * 4) {
        computeNormals();
        return true;
    }
    return false;
}

void Mesh::setMorphWeights(const std::vector<float>& weights) {
    if (morphPositions.empty()) {
        return;
    }
    if (weights.size() == morphWeights.size() && std::equal(weights.begin(), weights.end(), morphWeights.begin())) {
        return;
    }
    morphWeights = weights;
    vertices = restVertices;
    for (size_t t = 0; t < morphPositions.size(); ++t) {
        const size_t slot = t < morphSlots.size() && morphSlots[t] >= 0 ? static_cast<size_t>(morphSlots[t]) : t;
        if (slot >= weights.size()) {
            continue;
        }
        const float w = weights[slot];
        if (!(std::fabs(w) >= 1e-4f) || restVertices.empty()) {
            continue;
        }
        const std::vector<glm::vec3>& deltas = morphPositions[t];
        const std::vector<glm::vec3>* normalDeltas =
            t < morphNormals.size() && !morphNormals[t].empty() ? &morphNormals[t] : nullptr;
        const size_t count = std::min(vertices.size(), deltas.size());
        for (size_t j = 0; j < count; ++j) {
            vertices[j].position += w * deltas[j];
        }
        if (normalDeltas) {
            const size_t normalCount = std::min(vertices.size(), normalDeltas->size());
            for (size_t j = 0; j < normalCount; ++j) {
                vertices[j].normal += w * (*normalDeltas)[j];
            }
        }
    }
    for (MeshVertex& v : vertices) {
        const float length = glm::length(v.normal);
        if (length > 0.0f) { // a normal blended to nothing stays zero rather than NaN
            v.normal /= length;
        }
    }
    if (vbo != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)),
                        vertices.data());
    }
}

void Mesh::draw(int lod) {
    if (vao == 0 || lods.empty()) {
        return;
    }
    const MeshLod& level = lods[std::clamp(lod, 0, static_cast<int>(lods.size()) - 1)];
    glBindVertexArray(vao);
    if (instanceBuffer != 0) {
        resetInstanceAttributes();
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(level.indexCount), GL_UNSIGNED_INT,
                   byteOffset(uint64_t{level.firstIndex} * 4));
}

void Mesh::drawInstanced(int lod, uint32_t buffer, uint64_t firstInstance, int instanceCount, uint64_t stride) {
    if (vao == 0 || lods.empty() || instanceCount <= 0) {
        return;
    }
    const MeshLod& level = lods[std::clamp(lod, 0, static_cast<int>(lods.size()) - 1)];
    const GLsizei count = static_cast<GLsizei>(level.indexCount);
    const void* first = byteOffset(uint64_t{level.firstIndex} * 4);
    glBindVertexArray(vao);
    if (hasBaseInstance()) {
        if (buffer != instanceBuffer || stride != instanceStride || instanceBufferGeneration != instanceGeneration) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            pointInstanceAttributes(0, stride);
            instanceBuffer = buffer;
            instanceStride = stride;
            instanceGeneration = instanceBufferGeneration;
        }
        glDrawElementsInstancedBaseInstance(GL_TRIANGLES, count, GL_UNSIGNED_INT, first, instanceCount,
                                            static_cast<GLuint>(firstInstance));
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    pointInstanceAttributes(firstInstance * stride, stride);
    glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, first, instanceCount);
    for (GLuint k = 8; k < 12; ++k) {
        glDisableVertexAttribArray(k);
    }
    if (stride >= 96) {
        glDisableVertexAttribArray(12);
        glDisableVertexAttribArray(13);
        setInstanceConstants();
    }
}

void Mesh::resetInstanceAttributes() {
    if (vao != 0) {
        glBindVertexArray(vao);
    }
    if (glLoaded()) {
        for (GLuint k = 8; k <= 13; ++k) {
            glDisableVertexAttribArray(k);
        }
        setInstanceConstants();
    }
    instanceBuffer = 0;
}

void Mesh::bindVertexAttributes() {
    constexpr GLsizei stride = sizeof(MeshVertex);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, byteOffset(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, byteOffset(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, byteOffset(offsetof(MeshVertex, uv)));
}

void Mesh::bindIndexBuffer() {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
}
