#pragma once
/// Graphs written as JSON text in the material graph tests.

#include "assets/material/graph/GraphFile.h"
#include "assets/material/graph/MaterialGraph.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

/// The graph the JSON text reads as; the test fails, naming the text, when it does not read.
inline MaterialGraph::Graph graphOf(const std::string& text) {
    MaterialGraph::Graph graph;
    std::string error;
    EXPECT_TRUE(MaterialGraph::fromJson(graph, nlohmann::json::parse(text), &error)) << error << "\n" << text;
    return graph;
}
