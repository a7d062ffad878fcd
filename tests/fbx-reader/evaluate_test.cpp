// Scene evaluation: curve nodes replace static values on the first layer, later layers blend by
// weight, derived matrices follow the evaluated properties.
#include <fbxr/fbxr.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// One node under the root with Lcl Translation (1, 2, 3). Layer 0 animates the translation with
// defaults (7, 8, 9) and a linear X curve 0 -> 10 over one second; layer 1 (weight 50, additive) adds
// (100, 0, 0) to it and animates the scaling, which only that layer touches, with (4, 9, 16).
const char* kLayeredScene = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
    FBXHeaderVersion: 1003
    FBXVersion: 7400
}
Objects:  {
    Model: 1000, "Model::Box", "Null" {
        Properties70:  {
            P: "Lcl Translation", "Lcl Translation", "", "A",1,2,3
        }
    }
    AnimationStack: 10, "AnimStack::Take", "" {
    }
    AnimationLayer: 20, "AnimLayer::Base", "" {
    }
    AnimationLayer: 21, "AnimLayer::Half", "" {
        Properties70:  {
            P: "Weight", "Number", "", "A",50
        }
    }
    AnimationCurveNode: 30, "AnimCurveNode::T", "" {
        Properties70:  {
            P: "d|X", "Number", "", "A",7
            P: "d|Y", "Number", "", "A",8
            P: "d|Z", "Number", "", "A",9
        }
    }
    AnimationCurveNode: 31, "AnimCurveNode::T", "" {
        Properties70:  {
            P: "d|X", "Number", "", "A",100
            P: "d|Y", "Number", "", "A",0
            P: "d|Z", "Number", "", "A",0
        }
    }
    AnimationCurveNode: 32, "AnimCurveNode::S", "" {
        Properties70:  {
            P: "d|X", "Number", "", "A",4
            P: "d|Y", "Number", "", "A",9
            P: "d|Z", "Number", "", "A",16
        }
    }
    AnimationCurve: 40, "AnimCurve::", "" {
        KeyTime: *2 {
            a: 0,46186158000
        }
        KeyValueFloat: *2 {
            a: 0,10
        }
        KeyAttrFlags: *1 {
            a: 4
        }
        KeyAttrDataFloat: *4 {
            a: 0,0,0,0
        }
        KeyAttrRefCount: *1 {
            a: 2
        }
    }
}
Connections:  {
    C: "OO",1000,0
    C: "OO",20,10
    C: "OO",21,10
    C: "OO",30,20
    C: "OO",31,21
    C: "OO",32,21
    C: "OP",30,1000, "Lcl Translation"
    C: "OP",31,1000, "Lcl Translation"
    C: "OP",32,1000, "Lcl Scaling"
    C: "OP",40,30, "d|X"
}
)";

// Loads the scene text through loadMemory, with the characters passed as raw bytes. EXPECT_TRUE
// rather than ASSERT_TRUE records the failure and still returns the null pointer, so each caller
// asserts on the result before using it.
std::unique_ptr<fbxr::Scene> load(const std::string& text)
{
    fbxr::Error error;
    auto scene = fbxr::loadMemory(std::as_bytes(std::span<const char>(text.data(), text.size())), error);
    EXPECT_TRUE(scene) << error.description << ": " << error.detail;
    return scene;
}

// Linear search over scene.nodes that returns the first node whose name matches, or nullptr when
// none does.
const fbxr::Node* findNode(const fbxr::Scene& scene, const std::string& name)
{
    for (const fbxr::Node& n : scene.nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

// One evaluation time in seconds, paired with the world translation the node must have at that
// time.
struct LayerCase {
    double time;
    fbxr::Vec3 translation;
};

class LayeredEvaluationTest : public ::testing::TestWithParam<LayerCase> {};

// At t=0 the X curve gives 0 and the layer-0 defaults give Y 8 and Z 9, replacing the static (1,
// 2, 3). Layer 1 then adds weight 50/100 times (100, 0, 0), which gives (50, 8, 9). At t=0.5 the
// linear curve gives 5, so X is 5+50=55. At t=3 the time is past the last key at one second, the
// curve holds 10, and X is 60.
TEST_P(LayeredEvaluationTest, TranslationAndScaling)
{
    const auto scene = load(kLayeredScene);
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->anim);
    fbxr::Error error;
    const auto evaluated = fbxr::evaluateScene(*scene, *scene->anim, GetParam().time, error);
    ASSERT_TRUE(evaluated) << error.description;
    const fbxr::Node* node = findNode(*evaluated, "Box");
    ASSERT_NE(node, nullptr);
    // Column 3 of nodeToWorld is the translation; with no rotation in the scene it equals the
    // evaluated Lcl Translation.
    const fbxr::Vec3& t = node->nodeToWorld.cols[3];
    EXPECT_NEAR(t.x, GetParam().translation.x, 1e-12);
    EXPECT_NEAR(t.y, GetParam().translation.y, 1e-12);
    EXPECT_NEAR(t.z, GetParam().translation.z, 1e-12);
    // Scaling only on the weighted layer blends onto the static (1, 1, 1): 1 * 4^0.5, 9^0.5, 16^0.5.
    EXPECT_NEAR(node->nodeToWorld.cols[0].x, 2.0, 1e-12);
    EXPECT_NEAR(node->nodeToWorld.cols[1].y, 3.0, 1e-12);
    EXPECT_NEAR(node->nodeToWorld.cols[2].z, 4.0, 1e-12);
}

// The three times fall on the first key, halfway between the keys, and after the last key.
INSTANTIATE_TEST_SUITE_P(Times, LayeredEvaluationTest,
                         ::testing::Values(LayerCase{0.0, {50, 8, 9}}, LayerCase{0.5, {55, 8, 9}},
                                           LayerCase{3.0, {60, 8, 9}}));

// evaluateScene returns a separate scene, so the loaded one must still report its static values:
// translation (1, 2, 3) and scale 1.
TEST(EvaluateTest, SourceSceneKeepsItsStaticValues)
{
    const auto scene = load(kLayeredScene);
    ASSERT_TRUE(scene);
    fbxr::Error error;
    const auto evaluated = fbxr::evaluateScene(*scene, *scene->anim, 0.5, error);
    ASSERT_TRUE(evaluated);
    const fbxr::Node* node = findNode(*scene, "Box");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeToWorld.cols[3].x, 1.0);
    EXPECT_EQ(node->nodeToWorld.cols[3].y, 2.0);
    EXPECT_EQ(node->nodeToWorld.cols[0].x, 1.0);
}

// A default-constructed Anim has no layers, so nothing replaces the static properties and Z stays
// at the file's 3.
TEST(EvaluateTest, EmptyAnimationGivesTheStaticScene)
{
    const auto scene = load(kLayeredScene);
    ASSERT_TRUE(scene);
    fbxr::Error error;
    const auto evaluated = fbxr::evaluateScene(*scene, fbxr::Anim{}, 0.5, error);
    ASSERT_TRUE(evaluated);
    const fbxr::Node* node = findNode(*evaluated, "Box");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeToWorld.cols[3].z, 3.0);
}

} // namespace
