// The node catalogue, written as one table of entries built from a few pin
// shapes. The rest of the material code asks the catalogue instead of knowing
// pins itself: adding a node refuses types it lacks, pin lists are copies of
// an entry's pins, the compiler takes unconnected inputs' values from the pin
// defaults and constant folding reads the same defaults.

#include "assets/material/graph/NodeCatalogue.h"

#include <string_view>
#include <unordered_map>

namespace MaterialGraph {

namespace {

using V = ValueType;

Pin in(const char* name, ValueType type, float value) {
    return Pin{name, type, DefaultKind::Constant, {value, value, value, value}, ""};
}

Pin in(const char* name, ValueType type, Vec4 value) {
    return Pin{name, type, DefaultKind::Constant, value, ""};
}

Pin in(const char* name, ValueType type, DefaultKind kind) {
    return Pin{name, type, kind, {0, 0, 0, 0}, ""};
}

Pin out(const char* name, ValueType type, const char* swizzle = "") {
    return Pin{name, type, DefaultKind::Constant, {0, 0, 0, 0}, swizzle};
}

std::vector<Pin> colourSet() {
    return {out("RGB", V::Vector3, ".rgb"), out("R", V::Float, ".r"), out("G", V::Float, ".g"),
            out("B", V::Float, ".b"),       out("A", V::Float, ".a"), out("RGBA", V::Vector4)};
}

NodeType entry(const char* type, const char* display, const char* category, std::vector<Pin> inputs,
               std::vector<Pin> outputs, const char* help) {
    return NodeType{type, display, category, help, std::move(inputs), std::move(outputs)};
}

/// A math node of one "Input" and one "Result", both adapting.
NodeType unary(const char* type, const char* display, float value, const char* help) {
    return entry(type, display, "Math", {in("Input", V::Any, value)}, {out("Result", V::Any)}, help);
}

/// A math node of inputs "A" and "B" and one "Result", all adapting.
NodeType binary(const char* type, const char* display, const char* category, float a, float b, const char* help) {
    return entry(type, display, category, {in("A", V::Any, a), in("B", V::Any, b)}, {out("Result", V::Any)}, help);
}

std::vector<NodeType> buildNodeCatalogue() {
    const DefaultKind UV = DefaultKind::UV, Time = DefaultKind::Time, Normal = DefaultKind::Normal,
                      WorldPosition = DefaultKind::WorldPosition, None = DefaultKind::None;
    std::vector<NodeType> list;
    list.reserve(59);
    list.push_back(entry(
        "Material", "Material", "",
        {in("Base Color", V::Vector3, Vec4{0.8f, 0.8f, 0.8f, 1}), in("Metallic", V::Float, 0.0f),
         in("Specular", V::Float, 0.5f), in("Roughness", V::Float, 0.5f), in("Emissive", V::Vector3, Vec4{0, 0, 0, 0}),
         in("Opacity", V::Float, 1.0f), in("Opacity Mask", V::Float, 1.0f), in("Normal", V::Vector3, Vec4{0, 0, 1, 0}),
         in("World Position Offset", V::Vector3, Vec4{0, 0, 0, 0}), in("Ambient Occlusion", V::Float, 1.0f)},
        {}, "The surface: what the renderer draws."));
    list.push_back(entry("Constant", "Constant", "Constants", {}, {out("Value", V::Float)}, "One number."));
    list.push_back(entry("Constant2Vector", "Constant 2 Vector", "Constants", {}, {out("Value", V::Vector2)},
                         "Two numbers (a UV, a speed)."));
    list.push_back(entry("Constant3Vector", "Constant 3 Vector", "Constants", {}, {out("Value", V::Vector3)},
                         "Three numbers (a colour, a direction)."));
    list.push_back(entry("Constant4Vector", "Constant 4 Vector", "Constants", {}, colourSet(),
                         "Four numbers (a colour with alpha)."));
    list.push_back(entry("Time", "Time", "Constants", {}, {out("Time", V::Float)},
                         "Seconds of the world's clock (stands still while the game is paused)."));
    list.push_back(entry("ScalarParameter", "Scalar Parameter", "Parameters", {}, {out("Value", V::Float)},
                         "A named number: instances and scripts can change it."));
    list.push_back(entry("VectorParameter", "Vector Parameter", "Parameters", {}, colourSet(),
                         "A named colour / vector: instances and scripts can change it."));
    list.push_back(entry("TextureSampleParameter", "Texture Parameter", "Parameters", {in("UVs", V::Vector2, UV)},
                         colourSet(), "A named texture, sampled: instances and scripts can change the map."));
    list.push_back(entry("CollectionParameter", "Collection Parameter", "Parameters", {}, {out("Value", V::Any)},
                         "A value of a Material Parameter Collection (global: wind, wetness)."));
    list.push_back(entry("TextureSample", "Texture Sample", "Texture", {in("UVs", V::Vector2, UV)}, colourSet(),
                         "Reads a texture at the UVs."));
    list.push_back(entry("TexCoord", "Texture Coordinate", "Coordinates", {}, {out("UV", V::Vector2)},
                         "The mesh's UVs, tiled and moved."));
    list.push_back(entry(
        "Panner", "Panner", "Coordinates",
        {in("Coordinate", V::Vector2, UV), in("Time", V::Float, Time), in("Speed", V::Vector2, Vec4{0.1f, 0, 0, 0})},
        {out("UV", V::Vector2)}, "UVs that slide with time."));
    list.push_back(entry("Rotator", "Rotator", "Coordinates",
                         {in("Coordinate", V::Vector2, UV), in("Time", V::Float, Time),
                          in("Center", V::Vector2, Vec4{0.5f, 0.5f, 0, 0}), in("Speed", V::Float, 0.25f)},
                         {out("UV", V::Vector2)}, "UVs that turn around a centre with time."));
    list.push_back(binary("Add", "Add", "Math", 0, 0, "A + B"));
    list.push_back(binary("Subtract", "Subtract", "Math", 0, 0, "A - B"));
    list.push_back(binary("Multiply", "Multiply", "Math", 1, 1, "A x B"));
    list.push_back(binary("Divide", "Divide", "Math", 1, 1, "A / B"));
    list.push_back(entry("Lerp", "Lerp", "Math",
                         {in("A", V::Any, 0.0f), in("B", V::Any, 1.0f), in("Alpha", V::Any, 0.5f)},
                         {out("Result", V::Any)}, "A where Alpha is 0, B where it is 1."));
    list.push_back(entry("Clamp", "Clamp", "Math",
                         {in("Input", V::Any, 0.0f), in("Min", V::Any, 0.0f), in("Max", V::Any, 1.0f)},
                         {out("Result", V::Any)}, "Input kept between Min and Max."));
    list.push_back(unary("Saturate", "Saturate", 0, "Input kept between 0 and 1."));
    list.push_back(entry("Power", "Power", "Math", {in("Base", V::Any, 1.0f), in("Exp", V::Any, 2.0f)},
                         {out("Result", V::Any)}, "Base to the power Exp."));
    list.push_back(unary("Abs", "Abs", 0, "Without its sign."));
    list.push_back(binary("Min", "Min", "Math", 0, 1, "The smaller of A and B."));
    list.push_back(binary("Max", "Max", "Math", 0, 1, "The larger of A and B."));
    list.push_back(unary("OneMinus", "One Minus", 0, "1 - Input"));
    list.push_back(unary("Sine", "Sine", 0, "A sine wave of the input (one wave per Period)."));
    list.push_back(unary("Cosine", "Cosine", 0, "A cosine wave of the input (one wave per Period)."));
    list.push_back(unary("Frac", "Frac", 0, "The part after the decimal point."));
    list.push_back(unary("Floor", "Floor", 0, "Rounded down."));
    list.push_back(unary("Ceil", "Ceil", 0, "Rounded up."));
    list.push_back(unary("Sqrt", "Square Root", 1, "The square root."));
    list.push_back(entry("Step", "Step", "Math", {in("Edge", V::Any, 0.5f), in("X", V::Any, 0.0f)},
                         {out("Result", V::Any)}, "0 where X is below Edge, 1 from Edge on."));
    list.push_back(entry("Smoothstep", "Smooth Step", "Math",
                         {in("Min", V::Any, 0.0f), in("Max", V::Any, 1.0f), in("Value", V::Any, 0.5f)},
                         {out("Result", V::Any)}, "0 below Min, 1 above Max, a smooth curve between."));
    list.push_back(entry("If", "If", "Math",
                         {in("A", V::Float, 0.0f), in("B", V::Float, 0.0f), in("A > B", V::Any, 1.0f),
                          in("A == B", V::Any, None), in("A < B", V::Any, 0.0f)},
                         {out("Result", V::Any)}, "One of three values by comparing A with B."));
    list.push_back(entry("Dot", "Dot Product", "Vector", {in("A", V::Any, 0.0f), in("B", V::Any, 0.0f)},
                         {out("Result", V::Float)}, "How much A and B point the same way."));
    list.push_back(entry("Cross", "Cross Product", "Vector",
                         {in("A", V::Vector3, Vec4{0, 0, 0, 0}), in("B", V::Vector3, Vec4{0, 0, 0, 0})},
                         {out("Result", V::Vector3)}, "The vector at right angles to A and B."));
    list.push_back(entry("Normalize", "Normalize", "Vector", {in("Input", V::Any, 1.0f)}, {out("Result", V::Any)},
                         "The same direction, length 1."));
    list.push_back(entry("Length", "Length", "Vector", {in("Input", V::Any, 0.0f)}, {out("Result", V::Float)},
                         "The vector's length."));
    list.push_back(entry("Distance", "Distance", "Vector", {in("A", V::Any, 0.0f), in("B", V::Any, 0.0f)},
                         {out("Result", V::Float)}, "The distance between A and B."));
    list.push_back(binary("Append", "Append", "Vector", 0, 0, "A and B joined into a longer vector."));
    list.push_back(entry("ComponentMask", "Component Mask", "Vector", {in("Input", V::Any, 0.0f)},
                         {out("Result", V::Any)}, "Some of the input's channels."));
    list.push_back(entry("Desaturation", "Desaturation", "Color",
                         {in("Input", V::Vector3, Vec4{0, 0, 0, 0}), in("Fraction", V::Float, 1.0f)},
                         {out("Result", V::Vector3)}, "The colour turned towards grey by Fraction."));
    list.push_back(entry("Fresnel", "Fresnel", "Surface",
                         {in("Exponent", V::Float, 5.0f), in("Base Reflect Fraction", V::Float, 0.04f),
                          in("Normal", V::Vector3, Normal)},
                         {out("Result", V::Float)},
                         "0 where the surface faces the camera, 1 at grazing angles (rims)."));
    list.push_back(
        entry("BlendNormals", "Blend Normals", "Surface",
              {in("Base Normal", V::Vector3, Vec4{0, 0, 1, 0}), in("Additional Normal", V::Vector3, Vec4{0, 0, 1, 0})},
              {out("Result", V::Vector3)}, "A detail normal laid over a base normal (both in tangent space)."));
    list.push_back(entry("Noise", "Noise", "Procedural", {in("Position", V::Vector3, WorldPosition)},
                         {out("Result", V::Float)}, "Smooth random values 0..1 in space (clouds, dirt, variation)."));
    list.push_back(entry("WorldPosition", "World Position", "World", {}, {out("XYZ", V::Vector3)},
                         "Where the pixel is in the world (metres)."));
    list.push_back(entry("ObjectPosition", "Object Position", "World", {}, {out("XYZ", V::Vector3)},
                         "Where the object's origin is in the world."));
    list.push_back(entry("VertexNormal", "Vertex Normal", "World", {}, {out("XYZ", V::Vector3)},
                         "The surface's normal in the world."));
    list.push_back(entry("VertexColor", "Vertex Color", "World", {}, colourSet(),
                         "The mesh's vertex colour (white when it has none)."));
    list.push_back(entry("CameraVector", "Camera Vector", "Camera", {}, {out("XYZ", V::Vector3)},
                         "The direction from the pixel to the camera."));
    list.push_back(entry("CameraPosition", "Camera Position", "Camera", {}, {out("XYZ", V::Vector3)},
                         "Where the camera is in the world."));
    list.push_back(entry("PixelDepth", "Pixel Depth", "Camera", {}, {out("Depth", V::Float)},
                         "The pixel's distance in front of the camera (metres)."));
    list.push_back(entry("SceneDepth", "Scene Depth", "Camera", {}, {out("Depth", V::Float)},
                         "The distance of the opaque scene behind a see-through pixel (Translucent / Additive; "
                         "elsewhere the pixel's own)."));
    list.push_back(entry("Reroute", "Reroute", "Utility", {in("Input", V::Any, None)}, {out("Output", V::Any)},
                         "A knot in a wire."));
    list.push_back(entry("Comment", "Comment", "Utility", {}, {}, "A box with a title around nodes."));
    list.push_back(entry("FunctionCall", "Material Function", "Functions", {}, {}, "Runs a Material Function asset."));
    list.push_back(entry("FunctionInput", "Function Input", "Functions", {in("Preview", V::Any, 0.0f)},
                         {out("Value", V::Any)},
                         "An input of this function (Preview: its value when the function is looked at alone)."));
    list.push_back(entry("FunctionOutput", "Function Output", "Functions", {in("Value", V::Any, None)}, {},
                         "An output of this function."));
    return list;
}

} // namespace

const std::vector<NodeType>& nodeCatalogue() {
    static const std::vector<NodeType> catalogue = buildNodeCatalogue();
    return catalogue;
}

const NodeType* findNodeType(const std::string& type) {
    // The first entry of a name, found through a table built with the list.
    static const std::unordered_map<std::string_view, const NodeType*> byName = [] {
        std::unordered_map<std::string_view, const NodeType*> table;
        for (const NodeType& entry : nodeCatalogue()) {
            table.try_emplace(entry.type, &entry);
        }
        return table;
    }();
    const auto found = byName.find(type);
    return found == byName.end() ? nullptr : found->second;
}

} // namespace MaterialGraph
