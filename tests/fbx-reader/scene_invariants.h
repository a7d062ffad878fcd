/*
 * Asserts, through gtest macros, the index rules every loaded fbxr::Scene must keep: node 0 is the
 * root, every later node has a parent in range, and child, instance, position, UV, layer,
 * animation-value and curve indices all fall inside the arrays they index. A mesh's faces must
 * also tile its index list in order, with no gap or overlap. ASSERT_* returns from this function
 * on failure, so later checks run only while earlier ones hold.
 */
#pragma once

// What every successfully loaded scene guarantees, whatever the file held: all indices in range.

#include <gtest/gtest.h>

#include "fbxr/fbxr.h"

namespace fbxtest {

inline void expectSceneInvariants(const fbxr::Scene& scene)
{
    const std::size_t nodes = scene.nodes.size();
    // Guards nodes[0] below: with an empty node list the assertion returns before the root is
    // read.
    ASSERT_GE(nodes, 1u);
    EXPECT_TRUE(scene.nodes[0].isRoot);
    for (std::size_t n = 1; n < nodes; ++n) {
        ASSERT_TRUE(scene.nodes[n].parent.has_value());
        ASSERT_LT(*scene.nodes[n].parent, nodes);
    }
    for (const fbxr::Node& node : scene.nodes)
        for (const std::uint32_t c : node.children)
            ASSERT_LT(c, nodes);
    for (const fbxr::Mesh& mesh : scene.meshes) {
        for (const std::uint32_t i : mesh.instances)
            ASSERT_LT(i, nodes);
        ASSERT_EQ(mesh.numIndices, mesh.vertexPosition.indices.size());
        for (const std::uint32_t i : mesh.vertexPosition.indices)
            ASSERT_LT(i, mesh.vertexPosition.values.size());
        // Faces must be contiguous and in order: faces of 3 and 4 corners need indexBegin 0 and
        // then 3, and the total of 7 must equal numIndices.
        std::size_t next = 0;
        for (const fbxr::Face& f : mesh.faces) {
            ASSERT_EQ(next, f.indexBegin);
            next += f.numIndices;
        }
        ASSERT_EQ(mesh.numIndices, next);
        // An absent UV layer is not checked at all.
        if (mesh.vertexUv.exists) {
            ASSERT_EQ(mesh.numIndices, mesh.vertexUv.indices.size());
            for (const std::uint32_t i : mesh.vertexUv.indices)
                ASSERT_LT(i, mesh.vertexUv.values.size());
        }
    }
    for (const fbxr::Camera& camera : scene.cameras)
        for (const std::uint32_t i : camera.instances)
            ASSERT_LT(i, nodes);
    for (const fbxr::AnimStack& stack : scene.animStacks)
        for (const std::uint32_t l : stack.layers)
            ASSERT_LT(l, scene.animLayers.size());
    for (const fbxr::AnimLayer& layer : scene.animLayers)
        for (const fbxr::AnimProp& p : layer.props)
            ASSERT_LT(p.animValue, scene.animValues.size());
    for (const fbxr::AnimValue& value : scene.animValues)
        for (const auto& curve : value.curves) {
            // Empty curve slots are allowed; only filled ones must index animCurves.
            if (curve) {
                ASSERT_LT(*curve, scene.animCurves.size());
            }
        }
}

} // namespace fbxtest
