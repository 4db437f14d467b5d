#include "world/breakables/PropMaterial.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PropMaterialCase {
    int breakMaterial;
    const char* model;
    const char* material;
};

// Wood words win over metal words wherever they stand; matching is case-sensitive; a set material wins over the
// name, and values outside 1..3 fall back to the guess.
TEST(PropMaterial, ChoosesTheSetMaterialElseGuessesFromTheModelName) {
    const PropMaterialCase cases[] = {
        {0, "Metal_Tree_01", "wood"},   {0, "Crater_01", "wood"},  {0, "Carpet_02", "metal"},
        {0, "crate_01", "stone"},       {0, "Rock_Big", "stone"},  {0, "", "stone"},
        {0, "SteelPipe", "metal"},      {0, "oldBoat", "wood"},    {0, "car", "stone"},
        {1, "Steel_Beam", "wood"},      {2, "Wooden_Crate", "stone"}, {3, "Bush", "metal"},
        {4, "Wooden_Crate", "wood"},    {255, "Fridge", "metal"},
    };
    for (const PropMaterialCase& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " / " + std::to_string(c.breakMaterial));
        EXPECT_STREQ(Breakables::propMaterial(static_cast<std::uint8_t>(c.breakMaterial), c.model), c.material);
        if (c.breakMaterial < 1 || c.breakMaterial > 3) {
            EXPECT_STREQ(Breakables::guessMaterial(c.model), c.material);
        }
    }
}

} // namespace
