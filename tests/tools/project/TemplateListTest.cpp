// The template list with an engine folder: template folders beside the
// built-ins, the ones passed over, thumbnails, and the lookup's cache.

#include "ProjectToolsSupport.h"

#include "files/project/Projects.h"
#include "tools/project/ProjectTemplates.h"

#include <algorithm>

namespace {

const Projects::ProjectTemplate* entryOf(const std::vector<Projects::ProjectTemplate>& list, const std::string& id) {
    for (const auto& entry : list)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

class TemplateList : public ProjectToolsFixture {
protected:
    void SetUp() override {
        ProjectToolsFixture::SetUp();
        ASSERT_TRUE(Projects::setEngineDir(at("engine")));
    }
};

TEST_F(TemplateList, FoldersJoinAfterTheBuiltinsAndClashesOrBrokenFoldersArePassedOver) {
    touch("engine/Templates/ThirdPerson/ThirdPerson.kelmorproject", R"({"Name": "Impostor"})");
    touch("engine/Templates/Zeta/Zeta.kelmorproject", R"({"Name": "Zeta Game", "Category": "", "Description": "z"})");
    touch("engine/Templates/Alpha/A.kelmorproject", "not json");
    touch("engine/Templates/Alpha/B.kelmorproject", R"({"Category": "Tools"})");
    touch("engine/Templates/Empty/readme.txt");
    touch("engine/Templates/loose.kelmorproject", "{}");

    const auto list = Projects::listTemplates();
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list[12].id, "Showcase");
    EXPECT_EQ(list[13].id, "Alpha"); // folders after every built-in, in name order
    EXPECT_EQ(list[14].id, "Zeta");
    EXPECT_EQ(list[13].title, "B"); // the second project file read; its stem names it
    EXPECT_EQ(list[13].category, "Tools");
    EXPECT_EQ(list[14].title, "Zeta Game");
    EXPECT_EQ(list[14].category, "Games");
    EXPECT_EQ(list[14].description, "z");
    EXPECT_EQ(list[14].folder, at("engine/Templates/Zeta"));
    EXPECT_EQ(list[14].order, 100);
    EXPECT_TRUE(list[14].features.empty());
    EXPECT_EQ(entryOf(list, "ThirdPerson")->title, "Third Person");
    EXPECT_TRUE(entryOf(list, "ThirdPerson")->folder.empty());
    EXPECT_EQ(entryOf(list, "Empty"), nullptr);
}

TEST_F(TemplateList, ThumbnailsArePickedInOrder) {
    for (const char* folder : {"Both", "Shot", "Plain", "None"})
        touch(std::string("engine/Templates/") + folder + "/P.kelmorproject", "{}");
    touch("engine/Templates/Both/Thumbnail.png");
    touch("engine/Templates/Both/Saved/AutoScreenshot.png");
    touch("engine/Templates/Shot/Saved/AutoScreenshot.png");
    touch("engine/Templates/Plain.png");
    touch("engine/Templates/Blank.png");

    const auto list = Projects::listTemplates();
    EXPECT_EQ(entryOf(list, "Both")->thumbnail, at("engine/Templates/Both/Thumbnail.png"));
    EXPECT_EQ(entryOf(list, "Shot")->thumbnail, at("engine/Templates/Shot/Saved/AutoScreenshot.png"));
    EXPECT_EQ(entryOf(list, "Plain")->thumbnail, at("engine/Templates/Plain.png"));
    EXPECT_EQ(entryOf(list, "None")->thumbnail, "");
    EXPECT_EQ(entryOf(list, "Blank")->thumbnail, at("engine/Templates/Blank.png"));
    EXPECT_EQ(entryOf(list, "VR")->thumbnail, "");
}

TEST_F(TemplateList, LookupRebuildsOnAMissOnly) {
    EXPECT_EQ(Projects::findTemplate("Later"), nullptr);
    touch("engine/Templates/Later/Later.kelmorproject", "{}");
    const Projects::ProjectTemplate* found = Projects::findTemplate("Later");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->folder, at("engine/Templates/Later"));
    ASSERT_NE(Projects::findTemplate("Blank"), nullptr);
    EXPECT_EQ(Projects::findTemplate("later"), nullptr);
}

} // namespace
