#include "scene/Scene.h"
#include "world/PartitionLevel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

TEST(PartitionLevel, SettingsAreBoundedAndRoundTrip) {
    Scene scene;
    scene.nextUid = 12;
    World::readPartitionSettings(scene, json::parse(R"({"worldPartition": {"cellSize": 2, "loadingRange": 0,
        "unloadMargin": -5, "actorsPerFrame": -3, "msPerFrame": 0.01, "hlodKeep": 2, "nextUid": 5000,
        "cells": [[3, -2], [3, -2, 17, 99]], "hlods": [[1, 1, 10, 20]], "split": [[8, [[1, 2], [3]]]]},
        "dataLayers": [{"name": ""}, {"name": "A", "color": [1, 2]}, {"name": "B", "color": [0, 0.5, 1]}]})"));
    const World::PartitionState& p = scene.partition;
    EXPECT_EQ(p.cellSize, 8.0f);
    EXPECT_EQ(p.loadingRange, 1.0f);
    EXPECT_EQ(p.unloadMargin, 0.0f);
    EXPECT_EQ(p.actorsPerFrame, 1);
    EXPECT_EQ(p.msPerFrame, 0.1f);
    EXPECT_EQ(p.hlodKeep, 1.0f);
    EXPECT_EQ(scene.nextUid, 5000u);
    ASSERT_EQ(p.cells.size(), 1u);
    EXPECT_EQ(p.cells.at({3, -2}), 17);
    EXPECT_EQ(p.split.at(8).size(), 1u);
    ASSERT_EQ(p.dataLayers.size(), 2u);
    EXPECT_EQ(p.dataLayers[0].color, glm::vec3(0.4f, 0.7f, 1.0f));
    EXPECT_EQ(p.dataLayers[1].color, glm::vec3(0.0f, 0.5f, 1.0f));

    json document = json::object();
    World::writePartitionSettings(scene, document);
    EXPECT_EQ(document["worldPartition"]["cells"], json::parse("[[3, -2, 17]]"));
    EXPECT_EQ(document["worldPartition"]["nextUid"], 5000u);
    EXPECT_FALSE(document["worldPartition"]["enabled"].get<bool>());

    World::readPartitionSettings(scene, json::parse(R"({"worldPartition": {"nextUid": 7}})"));
    EXPECT_EQ(scene.nextUid, 5000u);
    EXPECT_EQ(scene.partition.cellSize, 128.0f);
    document = json::object();
    World::writePartitionSettings(scene, document);
    EXPECT_TRUE(document.empty());
}

} // namespace
