// The node type table of animation graphs.

#include "anim/AnimGraphRecords.h"

namespace Anim {

const Graph::NodeTypeInfo Graph::nodeTypes[17] = {
    {0, "clip", "Clip"},
    {1, "rest", "Rest Pose"},
    {2, "blend_space", "Blend Space"},
    {3, "aim_offset", "Aim Offset"},
    {4, "blend", "Blend"},
    {5, "select", "Blend Poses by Int / Bool"},
    {6, "additive", "Apply Additive"},
    {7, "layered", "Layered Blend per Bone"},
    {8, "slot", "Slot"},
    {9, "state_machine", "State Machine"},
    {10, "save_pose", "Save Cached Pose"},
    {11, "use_pose", "Use Cached Pose"},
    {12, "mirror", "Mirror"},
    {13, "pose_asset", "Pose Asset"},
    {14, "composite", "Composite"},
    {15, "control_rig", "Control Rig"},
    {16, "motion_matching", "Motion Matching"},
};

const char* Graph::nodeTypeName(int32_t type) {
    return type >= 0 && type < 17 ? nodeTypes[type].jsonName : "clip";
}

int32_t Graph::nodeTypeFromName(const std::string& typeName) {
    for (const NodeTypeInfo& info : nodeTypes)
        if (typeName == info.jsonName)
            return info.value;
    return -1;
}

} // namespace Anim
