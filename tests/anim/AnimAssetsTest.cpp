#include "anim/AnimAssets.h"
#include "anim/AnimGraphRecords.h"
#include "anim/AnimJson.h"
#include "anim/AnimRigRecords.h"
#include "anim/PhysicsAssets.h"

#include "AnimTestModels.h"
#include "TestSupport.h"
#include "core/Log.h"
#include "assets/Assets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <filesystem>
#include <limits>

using namespace Anim;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Warnings logged under "LogAsset" that start with `prefix`.
int warnings(const std::string& prefix) {
    int count = 0;
    for (const Log::Entry& e : Log::snapshot())
        if (e.verbosity == 1 && e.category == "LogAsset" && e.message.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

// One file of every kind, written as the writer writes them.
const char* const files[][2] = {
    {"walk.kmontage", R"({
	"blendCurve": "ease_in",
	"blendIn": 0.1,
	"blendOut": 1.0,
	"curves": [
		{
			"keys": [
				[
					0.0,
					0.3
				]
			],
			"name": "c"
		}
	],
	"mask": {
		"bone": "Mid",
		"depth": 2
	},
	"name": "Walk",
	"notifies": [],
	"rate": 1.25,
	"sections": [
		{
			"name": "A",
			"next": "B",
			"start": 0.0
		}
	],
	"segments": [
		{
			"clip": "Slide",
			"loops": 3,
			"start": 0.1
		}
	],
	"slot": "Upper",
	"type": "montage"
}
)"},
    {"faces.json", R"({
	"name": "Faces",
	"poses": [
		{
			"bones": {
				"Mid": {
					"r": [
						0.0,
						0.0,
						0.6,
						0.8
					],
					"t": [
						0.1,
						1.0,
						-2.5e-05
					]
				}
			},
			"name": "smile"
		}
	],
	"type": "pose_asset"
}
)"},
    {"combo.json", R"({
	"name": "Combo",
	"notifies": [
		{
			"duration": 0.2,
			"name": "hit",
			"time": 0.5
		}
	],
	"segments": [
		{
			"clip": "Slide",
			"end": 0.0,
			"rate": -1.0
		}
	],
	"type": "composite"
}
)"},
    {"aim.json", R"({
	"additive": true,
	"axisX": {
		"max": 90.0,
		"min": -90.0,
		"name": "Yaw"
	},
	"axisY": {
		"max": 45.0,
		"min": -45.0,
		"name": "Pitch"
	},
	"dimensions": 2,
	"loop": true,
	"matchAxisSpeed": {
		"max": 1.75,
		"min": 0.55
	},
	"meshSpace": false,
	"name": "Aim",
	"reference": {
		"clip": "Idle",
		"time": 0.0
	},
	"samples": [
		{
			"clip": "Turn",
			"rate": 0.5,
			"speed": 0.0,
			"sync": false,
			"x": -90.0,
			"y": 12.5
		}
	],
	"smoothing": 0.1,
	"sync": true,
	"type": "aim_offset"
}
)"},
    {"clips.json", R"({
	"clips": [
		{
			"clip": "Walk",
			"curves": [],
			"loop": false,
			"markers": [
				{
					"name": "L",
					"time": 0.333
				}
			],
			"notifies": [],
			"rate": 0.9,
			"rootMotion": {
				"bone": "Root",
				"enabled": true,
				"lock": "zero",
				"rotation": false,
				"vertical": true
			}
		}
	],
	"type": "clip_settings"
}
)"},
};

template <typename T>
void roundTrip(const std::string& path, bool (*read)(T&, const std::string&, std::string*),
               bool (*write)(const T&, const std::string&, std::string*), const std::string& text) {
    T object;
    std::string error;
    ASSERT_TRUE(read(object, path, &error)) << path << ": " << error;
    ASSERT_TRUE(write(object, path + ".out", &error)) << error;
    EXPECT_EQ(readFile(path + ".out"), text) << path;
}

} // namespace

TEST(AnimAssets, EveryKindReadsWritesAndReadsBackTheSameBytes) {
    TestSupport::TempDir dir;
    for (const auto& file : files)
        ASSERT_TRUE(writeFile(dir.file(file[0]), file[1]));
    roundTrip<Montage>(dir.file(files[0][0]), readMontageFile, writeMontageFile, files[0][1]);
    roundTrip<PoseAsset>(dir.file(files[1][0]), readPoseAssetFile, writePoseAssetFile, files[1][1]);
    roundTrip<Composite>(dir.file(files[2][0]), readCompositeFile, writeCompositeFile, files[2][1]);
    roundTrip<BlendSpace>(dir.file(files[3][0]), readBlendSpaceFile, writeBlendSpaceFile, files[3][1]);
    roundTrip<ClipSettingsFile>(dir.file(files[4][0]), readClipSettingsFile, writeClipSettingsFile, files[4][1]);
    // A file reader leaves the object alone when the file cannot be read.
    Montage kept;
    kept.name = "kept";
    std::string error;
    EXPECT_FALSE(readMontageFile(kept, dir.file("nope.kmontage"), &error));
    EXPECT_EQ(error, "cannot open " + dir.file("nope.kmontage"));
    EXPECT_EQ(kept.name, "kept");
}

// Numbers beyond single precision follow the engine's one rule through every animation writer: a montage's rate,
// a blend space's axis and a physics asset's mass of 1e39 read as the largest float, are saved as it, and read
// back the same; an infinity or NaN set in memory is saved as the largest float or 0, never as null.
TEST(AnimAssets, FloatsBeyondSinglePrecisionSaveAsNumbersAndReadBackTheSame) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(
        writeFile(dir.file("huge.kmontage"), R"({"type": "montage", "segments": [], "rate": 1e39, "blendIn": -1e39})"));
    Montage montage;
    std::string error;
    ASSERT_TRUE(readMontageFile(montage, dir.file("huge.kmontage"), &error)) << error;
    EXPECT_EQ(montage.rate, FLT_MAX);
    EXPECT_EQ(montage.blendIn, -FLT_MAX);

    const float inf = std::numeric_limits<float>::infinity();
    const float table[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e-40f, FLT_MAX};
    const float expected[] = {FLT_MAX, -FLT_MAX, 0.0f, 1e-40f, FLT_MAX};
    for (size_t i = 0; i < std::size(table); ++i) {
        montage.rate = table[i];
        montage.blendOut = table[i];
        ASSERT_TRUE(writeMontageFile(montage, dir.file("out.kmontage"), &error)) << error;
        EXPECT_EQ(readFile(dir.file("out.kmontage")).find("null"), std::string::npos) << i;
        Montage back;
        ASSERT_TRUE(readMontageFile(back, dir.file("out.kmontage"), &error)) << i << ": " << error;
        EXPECT_EQ(back.rate, expected[i]) << i;
        EXPECT_EQ(back.blendOut, expected[i]) << i;

        BlendSpace space;
        space.dimensions = 2;
        space.axisMax = {table[i], 1.0f};
        space.samples = {{"A", table[i], 0.0f}};
        ASSERT_TRUE(writeBlendSpaceFile(space, dir.file("out.bs"), &error)) << error;
        BlendSpace spaceBack;
        ASSERT_TRUE(readBlendSpaceFile(spaceBack, dir.file("out.bs"), &error)) << i << ": " << error;
        EXPECT_EQ(spaceBack.axisMax.x, expected[i]) << i;
        EXPECT_EQ(spaceBack.samples[0].x, expected[i]) << i;

        if (!(expected[i] > 0.0f))
            continue; // a body's mass must be above 0
        PhysicsAsset asset;
        asset.name = "P";
        asset.bodies.push_back(PhysicsAsset::Body());
        asset.bodies[0].bone = "Root";
        asset.bodies[0].mass = table[i];
        ASSERT_TRUE(asset.save(dir.file("out.kphys"), &error)) << error;
        PhysicsAsset assetBack;
        ASSERT_TRUE(assetBack.load(dir.file("out.kphys"), &error)) << i << ": " << error;
        EXPECT_EQ(assetBack.bodies.at(0).mass, expected[i]) << i;
    }
}

// Every cached loader reads only inside the content's places: an asset named by an absolute path elsewhere, or
// through a link in the content to a file elsewhere, fails with the reason, however good the file is.
TEST(AnimAssets, CachedLoadersReadNothingOutsideTheContent) {
    TestSupport::TempDir dir, elsewhere;
    Assets::setContentRoot(dir.path().string());
    clearAssetCaches();
    clearPhysicsAssetCaches();
    ASSERT_TRUE(writeFile(elsewhere.file("a.kmontage"), files[0][1]));
    PhysicsAsset asset;
    asset.name = "Outside";
    ASSERT_TRUE(asset.save(elsewhere.file("a.kphys")));
    std::filesystem::create_symlink(elsewhere.file("a.kmontage"), dir.file("linked.kmontage"));
    std::filesystem::create_symlink(elsewhere.file("a.kphys"), dir.file("linked.kphys"));
    EXPECT_EQ(loadMontage(elsewhere.file("a.kmontage")), nullptr);
    EXPECT_EQ(loadMontage("linked.kmontage"), nullptr);
    EXPECT_EQ(loadPhysicsAsset(elsewhere.file("a.kphys")), nullptr);
    EXPECT_EQ(loadPhysicsAsset("linked.kphys"), nullptr);
    EXPECT_EQ(warnings("Montage linked.kmontage: the path \"linked.kmontage\" lies outside"), 1);
    EXPECT_EQ(warnings("Physics Asset linked.kphys: the path \"linked.kphys\" lies outside"), 1);
    ASSERT_TRUE(writeFile(dir.file("b.kmontage"), files[0][1]));
    EXPECT_NE(loadMontage("b.kmontage"), nullptr);
}

TEST(AnimAssets, CachedLoadersShareAndWarnOnce) {
    TestSupport::TempDir dir;
    Assets::setContentRoot(dir.path().string());
    clearAssetCaches();
    ASSERT_TRUE(writeFile(dir.file("a.kmontage"), files[0][1]));
    auto first = loadMontage("a.kmontage");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Walk");
    EXPECT_EQ(loadMontage("a.kmontage"), first);
    auto other = loadMontage("./a.kmontage"); // another path text: another read
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(loadMontage(""), nullptr);

    const int before = warnings("Montage missing.kmontage: cannot open ");
    EXPECT_EQ(loadMontage("missing.kmontage"), nullptr);
    EXPECT_EQ(loadMontage("missing.kmontage"), nullptr);
    EXPECT_EQ(warnings("Montage missing.kmontage: cannot open "), before + 1);

    // Wrong JSON types fail the load with the library's text, once.
    struct {
        const char* name;
        const char* text;
        const char* word;
    } bad[] = {
        {"t.kmontage", R"({"segments": [], "rate": "fast"})", "Montage t.kmontage: "},
        {"t.pose", R"({"poses": [1]})", "Pose asset t.pose: "},
        {"t.bs", R"({"samples": [], "sync": 1})", "Blend space t.bs: "},
        {"t.clips", R"({"clips": [{"loop": null}]})", "Clip settings t.clips: "},
    };
    for (const auto& b : bad)
        ASSERT_TRUE(writeFile(dir.file(b.name), b.text));
    int count = warnings("Montage t.kmontage: ") + warnings("Pose asset t.pose: ") + warnings("Blend space t.bs: ") +
                warnings("Clip settings t.clips: ");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(loadMontage(bad[0].name), nullptr);
        EXPECT_EQ(loadPoseAsset(bad[1].name), nullptr);
        EXPECT_EQ(loadBlendSpace(bad[2].name), nullptr);
        EXPECT_EQ(loadClipSettings(bad[3].name), nullptr);
    }
    for (const auto& b : bad)
        EXPECT_EQ(warnings(b.word), 1) << b.word;
    EXPECT_EQ(warnings("Montage t.kmontage: ") + warnings("Pose asset t.pose: ") + warnings("Blend space t.bs: ") +
                  warnings("Clip settings t.clips: "),
              count + 4);
    bool typeText = false;
    for (const Log::Entry& e : Log::snapshot())
        typeText = typeText || (e.message.rfind("Montage t.kmontage: ", 0) == 0 &&
                                e.message.find("type must be number, but is string") != std::string::npos);
    EXPECT_TRUE(typeText);
    // Missing required keys use the kind's own text.
    ASSERT_TRUE(writeFile(dir.file("empty.pose"), "{}"));
    EXPECT_EQ(loadPoseAsset("empty.pose"), nullptr);
    EXPECT_EQ(warnings("Pose asset empty.pose: a pose asset needs a \"poses\" list"), 1);
    clearAssetCaches();
    Assets::setContentRoot(".");
}

TEST(AnimAssets, PoseCaptureAndClipEntries) {
    auto model = AnimTest::threeBones();
    PoseAsset asset;
    Pose pose = model->restPose();
    capturePose(asset, *model, "rest", pose, 0.01f);
    ASSERT_EQ(asset.poses.size(), 1u);
    EXPECT_TRUE(asset.poses[0].translations.empty() && asset.poses[0].rotations.empty() &&
                asset.poses[0].scales.empty());
    pose.rotations[1] = -pose.rotations[1]; // the same rotation
    pose.translations[2] = {0, 1.5f, 0};
    capturePose(asset, *model, "rest", pose, 0.01f);
    ASSERT_EQ(asset.poses.size(), 1u);
    EXPECT_EQ(asset.poses[0].translations.size(), 1u);
    EXPECT_EQ(asset.poses[0].translations.at("Tip"), glm::vec3(0, 1.5f, 0));
    EXPECT_TRUE(asset.poses[0].rotations.empty());
    pose.translations.resize(1); // covers only the first node
    capturePose(asset, *model, "short", pose, 0.01f);
    EXPECT_EQ(asset.findPose("short"), 1);
    EXPECT_EQ(asset.findPose("none"), -1);

    ClipSettingsFile file;
    ClipSettings& a = file.entryFor("Walk");
    a.rate = 2;
    EXPECT_EQ(&file.entryFor("Walk"), &file.clips[0]);
    EXPECT_EQ(file.clips.size(), 1u);
    EXPECT_EQ(file.entryFor("Run").rate, 1.0f);
    EXPECT_FALSE(file.clips[1].rootMotion.enabled);
    EXPECT_TRUE(file.clips[1].rootMotion.rotation);
}

TEST(AnimRecords, GraphRigAndDatabaseDefaults) {
    Graph::Node node;
    EXPECT_EQ(node.slot, "DefaultSlot");
    EXPECT_TRUE(node.loop);
    EXPECT_EQ(node.rate, 1.0f);
    EXPECT_EQ(node.alpha, 1.0f);
    EXPECT_EQ(node.blendTime, 0.2f);
    EXPECT_EQ(node.interval, 0.1f);
    EXPECT_EQ(node.bias, 0.3f);
    EXPECT_EQ(node.rateMin, 1.0f);
    EXPECT_TRUE(node.name.empty() && node.asset.empty() && node.tags.empty());
    EXPECT_STREQ(nodeKindName(16), "motion_matching");
    EXPECT_STREQ(nodeKindName(17), "clip");
    EXPECT_STREQ(nodeKindTitle(-1), "Clip");
    EXPECT_STREQ(Graph::nodeKinds[5].title, "Blend Poses by Int / Bool");
    EXPECT_EQ(Graph::nodeKindFromName("layered"), 7);
    Graph::Transition t;
    EXPECT_EQ(t.from, "*");
    EXPECT_EQ(t.curve, int32_t(BlendCurve::Smooth));
    EXPECT_EQ(Graph().rootMotion, 2);
    // Copies share the inline blend space.
    node.blendSpace = std::make_shared<BlendSpace>();
    Graph::Node copy = node;
    EXPECT_EQ(copy.blendSpace, node.blendSpace);

    PoseSearchDatabase db;
    EXPECT_EQ(db.sampleRate, 30.0f);
    EXPECT_EQ(db.times, (std::vector<float>{-0.33f, 0.33f, 0.66f, 1.0f}));
    EXPECT_EQ(db.positionWeight, 2.0f);
    EXPECT_EQ(db.facingWeight, 1.5f);
    ControlRig::Control control;
    EXPECT_EQ(control.space, "model");
    EXPECT_EQ(control.aimAxis, glm::vec3(0, 0, 1));
    EXPECT_EQ(control.leftChain, "LeftLeg");
    EXPECT_EQ(control.maxStep, 0.45f);
    EXPECT_EQ(control.speed, 12.0f);
    EXPECT_EQ(PhysicsAsset::Body().radius, 0.05f);
}
