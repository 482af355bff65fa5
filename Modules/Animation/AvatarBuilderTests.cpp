// The avatar builder: a generic avatar from a hierarchy, an absent root-motion transform refused,
// and a human avatar rebuilt from its hierarchy and checked against its description.

#include "Modules/Animation/AvatarBuilder.h"

#include "Modules/Animation/AnimatorTestFixture.h"
#include "Modules/Animation/AvatarTestSupport.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace animator_tests
{
    // The builder's walk and the generic avatar it makes: one node per transform in depth-first
    // order, named by its path hash, parented by its transform's parent, posed as the
    // transforms stand; an excluded transform's children are still collected.
    TEST_F(AnimatorFixture, AGenericAvatarIsBuiltFromTheHierarchy)
    {
        Transform* arm = Make("Arm", root);
        Transform* hand = Make("Hand", arm);
        hand->SetLocalPosition(Vector3f(0, 2, 0));
        dynamic_array<TransformEntry> entries(kMemTempAlloc);
        CollectTransforms(*root, entries);
        struct Row
        {
            const char* path;
            Transform* transform;
        } rows[] = {{"", root}, {"Panel", panel}, {"Arm", arm}, {"Arm/Hand", hand}};
        ASSERT_EQ(entries.size(), std::size(rows));
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(entries[i].path, rows[i].path);
            EXPECT_EQ(entries[i].pathHash, i == 0 ? 0u : Hash(rows[i].path));
            EXPECT_EQ(entries[i].transform, rows[i].transform);
        }
        dynamic_array<TransformEntry> some(kMemTempAlloc);
        CollectTransforms(*root, some, {"Arm"});
        ASSERT_EQ(some.size(), 3u);
        EXPECT_EQ(some[2].path, "Arm/Hand") << "the excluded transform's child is still collected";

        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        animation::AvatarConstant* avatar = BuildAvatarFromHierarchy(nullptr, *root->GetGameObjectPtr(), allocator);
        ASSERT_NE(avatar, nullptr);
        const skeleton::Skeleton& s = *avatar->m_AvatarSkeleton.Get();
        ASSERT_EQ(s.m_Count, 4u);
        const int32_t parents[] = {-1, 0, 0, 2};
        for (uint32_t i = 0; i < s.m_Count; ++i)
        {
            EXPECT_EQ(s.m_Node[i].m_ParentId, parents[i]);
            EXPECT_EQ(s.m_ID[i], entries[i].pathHash);
        }
        EXPECT_EQ(avatar->m_DefaultPose.Get()->m_X[3].t.y, 2.0f);
        EXPECT_EQ(avatar->m_RootMotionBoneIndex, -1);
        EXPECT_EQ(avatar->m_SkeletonNameIDArray[3], Hash("Hand"));
        animation::DestroyAvatarConstant(avatar, allocator);

        // A rig of Arm/Hand elsewhere: below Root the best match is Body, which holds an
        // Arm/Hand of its own, by paths and by its children's names alike; a rig of nodes no
        // transform has finds none.
        Transform* body = Make("Body", root);
        Transform* bodyArm = Make("Arm", body);
        Transform* bodyHand = Make("Hand", bodyArm);
        Transform* rig = Make("Rig");
        Transform* rigArm = Make("Arm", rig);
        Transform* rigHand = Make("Hand", rigArm);
        Transform* leg = Make("Leg", rig);
        animation::AvatarConstant* rigAvatar = BuildAvatarFromHierarchy(nullptr, *rig->GetGameObjectPtr(), allocator);
        ASSERT_NE(rigAvatar, nullptr);
        const skeleton::Skeleton& rigSkeleton = *rigAvatar->m_AvatarSkeleton.Get();
        const uint32_t* names = rigAvatar->m_SkeletonNameIDArray.Get();
        EXPECT_EQ(FindAvatarRoot(rigSkeleton, names, rigAvatar->m_SkeletonNameIDCount, *root, true), root)
            << "Root's own Arm/Hand match two nodes first; Body's match no more";
        Destroy(hand);
        Destroy(arm);
        arm = hand = nullptr;
        EXPECT_EQ(FindAvatarRoot(rigSkeleton, names, rigAvatar->m_SkeletonNameIDCount, *root, true), body);
        const uint32_t legOnly[] = {Hash("Leg")};
        EXPECT_EQ(FindAvatarRoot(rigSkeleton, legOnly, 1, *root, false), nullptr);
        EXPECT_EQ(FindAvatarRoot(rigSkeleton, names, rigAvatar->m_SkeletonNameIDCount, *root, false), body);
        animation::DestroyAvatarConstant(rigAvatar, allocator);
        for (Transform* t : {leg, rigHand, rigArm, rig, bodyHand, bodyArm, body})
            Destroy(t);
    }

    // A generic avatar naming a root-motion transform the hierarchy lacks is refused with its
    // message and the game object as context.
    TEST_F(AnimatorFixture, TheBuilderRefusesAnAbsentRootMotionTransform)
    {
        Avatar* avatar = Produce<Avatar>("Walker");
        avatar->GetHumanDescription().m_Skeleton = {avatar_test::HumanoidBone("Root", "", 0, 0, 0),
                                                    avatar_test::HumanoidBone("Panel", "Root", 0, 0, 0)};
        avatar->BuildConstant();
        ASSERT_NE(avatar->GetAvatarConstant(), nullptr);
        avatar->GetHumanDescription().m_RootMotionBoneName = "Pelvis";
        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        EXPECT_EQ(BuildAvatarFromHierarchy(avatar, *root->GetGameObjectPtr(), allocator), nullptr);
        ASSERT_EQ(RecorderErrors().size(), 1u);
        EXPECT_EQ(RecorderErrors()[0], "error: Cannot find root motion transform 'Pelvis'.");
        avatar->GetHumanDescription().m_RootMotionBoneName = "Panel";
        animation::AvatarConstant* built = BuildAvatarFromHierarchy(avatar, *root->GetGameObjectPtr(), allocator);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->m_RootMotionBoneIndex, 1);
        EXPECT_EQ(built->m_RootMotionSkeleton.Get()->m_Count, 2u);
        animation::DestroyAvatarConstant(built, allocator);
    }

    // A stick figure's avatar and its transforms as the description's reference skeleton
    // stands, the first bone the figure's own (parentless) transform.
    class HumanBuilderFixture : public AnimatorFixture
    {
      public:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            MakeRig();
        }
        void TearDown() override
        {
            DropRig();
            AnimatorFixture::TearDown();
        }
        void MakeRig()
        {
            description = avatar_test::StickFigureDescription();
            avatar = Produce<Avatar>("Stick");
            avatar->GetHumanDescription() = description;
            avatar->BuildConstant();
            for (const SkeletonBone& bone : description.m_Skeleton)
            {
                Transform* t = Make(bone.m_Name.c_str(), Named(bone.m_ParentName.c_str()));
                t->SetLocalPosition(bone.m_Position);
                made.push_back(t);
            }
            CapturedLog().clear();
        }
        // The tops of whatever was made (their children go with them).
        void DropRig()
        {
            std::vector<Transform*> tops;
            for (Transform* t : made)
                if (t->GetParent() == nullptr)
                    tops.push_back(t);
            for (Transform* t : tops)
                Destroy(t);
            made.clear();
        }
        Transform* Named(const char* name) const
        {
            for (Transform* t : made)
                if (std::strcmp(t->GetGameObjectPtr()->GetName(), name) == 0)
                    return t;
            return nullptr;
        }
        Transform* Add(const char* name, const char* parent)
        {
            made.push_back(Make(name, parent != nullptr ? Named(parent) : nullptr));
            return made.back();
        }
        GameObject& Figure() { return *Named("Figure")->GetGameObjectPtr(); }
        // The hips on the figure's own transform, the spine on the pelvis.
        void HipsOnTheFigure()
        {
            HumanDescription& d = avatar->GetHumanDescription();
            d.m_Human[0].m_TransformName = "Figure";
            d.m_Human[7].m_TransformName = "Pelvis";
        }
        // A neck between the ribs and the skull that no skeleton bone names.
        void NeckTheSkeletonLacks()
        {
            Transform* neck = Add("Neck", "Ribs");
            Named("Skull")->SetParent(neck, Transform::kLocalPositionStays);
        }

        HumanDescription description;
        Avatar* avatar = nullptr;
        std::vector<Transform*> made;
    };

    // A human avatar rebuilt from its hierarchy: a node for every transform (a prop the
    // description does not know too), and the human over the transforms that play its bones,
    // which stand as the description's reference skeleton: the same human skeleton, bone
    // indices and joint axes as the avatar built from the description alone.
    TEST_F(HumanBuilderFixture, AHumanAvatarIsRebuiltFromItsHierarchy)
    {
        ASSERT_NE(avatar->GetAvatarConstant(), nullptr);
        ASSERT_TRUE(avatar->GetAvatarConstant()->HasHuman());
        Add("Prop", "HandR");
        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        animation::AvatarConstant* built = BuildAvatarFromHierarchy(avatar, Figure(), allocator);
        ASSERT_NE(built, nullptr) << (RecorderErrors().empty() ? "" : RecorderErrors()[0]);
        EXPECT_TRUE(RecorderErrors().empty());
        EXPECT_EQ(built->m_AvatarSkeleton.Get()->m_Count, uint32_t(description.m_Skeleton.size() + 1));
        EXPECT_EQ(built->m_RootMotionBoneIndex, -1);
        ASSERT_TRUE(built->HasHuman());
        const human::Human& ours = *built->m_Human.Get();
        const human::Human& theirs = *avatar->GetAvatarConstant()->m_Human.Get();
        const skeleton::Skeleton& a = *ours.m_Skeleton.Get();
        const skeleton::Skeleton& b = *theirs.m_Skeleton.Get();
        ASSERT_EQ(a.m_Count, b.m_Count);
        ASSERT_EQ(a.m_AxesCount, b.m_AxesCount);
        for (uint32_t i = 0; i < a.m_Count; ++i)
        {
            EXPECT_EQ(a.m_ID[i], b.m_ID[i]) << i;
            EXPECT_EQ(a.m_Node[i].m_ParentId, b.m_Node[i].m_ParentId) << i;
            EXPECT_EQ(a.m_Node[i].m_AxesId, b.m_Node[i].m_AxesId) << i;
        }
        for (uint32_t k = 0; k < a.m_AxesCount; ++k)
        {
            const ravelon::float4 p = a.m_AxesArray[k].m_PreQ, q = b.m_AxesArray[k].m_PreQ;
            EXPECT_NEAR(p.x, q.x, 1e-6f) << k;
            EXPECT_NEAR(p.y, q.y, 1e-6f) << k;
            EXPECT_NEAR(p.z, q.z, 1e-6f) << k;
            EXPECT_NEAR(p.w, q.w, 1e-6f) << k;
        }
        for (int32_t bone = 0; bone < human::kBodyBoneCount; ++bone)
            EXPECT_EQ(ours.m_HumanBoneIndex[bone], theirs.m_HumanBoneIndex[bone]) << bone;
        EXPECT_EQ(a.m_ID[size_t(ours.m_HumanBoneIndex[human::kHips])], Hash("Pelvis"));
        animation::DestroyAvatarConstant(built, allocator);
    }

    // The human rests in the avatar root's space: hips that hang two units up under an armature
    // lifted by one make the same human (its scale, the centre of mass's height, and the hips'
    // rest place) as hips two units up on the figure itself.
    TEST_F(HumanBuilderFixture, TheHumanRestsInTheRootsSpaceWhateverHangsTheHips)
    {
        struct Rest
        {
            float scale;
            ravelon::float3 hips;
        };
        auto build = [&]() -> Rest
        {
            ravelon::memory::HeapAllocator allocator(kMemAnimation);
            animation::AvatarConstant* built = BuildAvatarFromHierarchy(avatar, Figure(), allocator);
            EXPECT_NE(built, nullptr) << (RecorderErrors().empty() ? "" : RecorderErrors()[0]);
            if (built == nullptr || !built->HasHuman())
                return Rest{0.0f, ravelon::float3()};
            const human::Human& h = *built->m_Human.Get();
            const Rest rest{h.m_Scale, h.m_SkeletonPose.Get()->m_X[size_t(h.m_HumanBoneIndex[human::kHips])].t};
            animation::DestroyAvatarConstant(built, allocator);
            return rest;
        };
        auto bone = [&](const char* name) -> SkeletonBone&
        {
            for (SkeletonBone& b : avatar->GetHumanDescription().m_Skeleton)
                if (b.m_Name == name)
                    return b;
            return avatar->GetHumanDescription().m_Skeleton[0];
        };
        bone("Pelvis").m_Position = Vector3f(0, 2, 0);
        Named("Pelvis")->SetLocalPosition(Vector3f(0, 2, 0));
        const Rest direct = build();

        DropRig();
        MakeRig();
        avatar->GetHumanDescription().m_Skeleton.push_back(avatar_test::HumanoidBone("Armature", "Figure", 0, 1, 0));
        bone("Pelvis").m_ParentName = "Armature";
        Add("Armature", "Figure")->SetLocalPosition(Vector3f(0, 1, 0));
        Named("Pelvis")->SetParent(Named("Armature"), Transform::kLocalPositionStays);
        const Rest hung = build();

        EXPECT_GT(direct.scale, 1.5f);
        EXPECT_NEAR(hung.scale, direct.scale, 1e-5f);
        EXPECT_NEAR(hung.hips.x, direct.hips.x, 1e-5f);
        EXPECT_NEAR(hung.hips.y, direct.hips.y, 1e-5f);
        EXPECT_NEAR(hung.hips.z, direct.hips.z, 1e-5f);
    }

    // The rules a human hierarchy must meet, each refused with its message and nothing built; a
    // cleared parent check skips the last two; a parent named like the first bone accepts any.
    TEST_F(HumanBuilderFixture, AHumanHierarchyIsCheckedAgainstItsDescription)
    {
        struct Case
        {
            const char* name;
            std::function<void(HumanBuilderFixture&)> change;
            const char* error; // null: builds
        } cases[] = {
            {"a mapped transform missing",
             [](HumanBuilderFixture& f) { f.avatar->GetHumanDescription().m_Human[8].m_TransformName = "Nowhere"; },
             "Transform 'Nowhere' for human bone 'Chest' not found"},
            {"a mapped transform twice", [](HumanBuilderFixture& f) { f.Add("Skull", "HandL"); },
             "Ambiguous Transform 'Pelvis/Back/Ribs/Skull' and 'Pelvis/Back/Ribs/ArmL/ElbowL/HandL/Skull' found in "
             "hierarchy for human bone 'Head'. Transform name mapped to a human bone must be unique."},
            {"hips without a parent", [](HumanBuilderFixture& f) { f.HipsOnTheFigure(); },
             "Hips bone 'Figure' must have a parent"},
            {"hips whose parent is outside",
             [](HumanBuilderFixture& f)
             {
                 f.HipsOnTheFigure();
                 Transform* stage = f.Add("Stage", nullptr);
                 f.Named("Figure")->SetParent(stage, Transform::kLocalPositionStays);
             },
             "Hips bone parent 'Stage' must be included in the HumanDescription Skeleton"},
            {"a bone below another limb",
             [](HumanBuilderFixture& f)
             { f.Named("FootL")->SetParent(f.Named("ShinR"), Transform::kLocalPositionStays); },
             "Transform 'ShinL' is not an ancestor of 'FootL'"},
            {"a transform the skeleton lacks", [](HumanBuilderFixture& f) { f.NeckTheSkeletonLacks(); },
             "Transform 'Neck' not found in HumanDescription."},
            {"no parent check",
             [](HumanBuilderFixture& f)
             {
                 f.NeckTheSkeletonLacks();
                 f.avatar->GetHumanDescription().m_SkeletonHasParents = false;
             },
             nullptr},
            {"another parent",
             [](HumanBuilderFixture& f)
             { f.Named("ArmL")->SetParent(f.Named("Back"), Transform::kLocalPositionStays); },
             "Parent for 'ArmL' differs from one found in HumanDescription. 'Back' was found instead of 'Ribs'."},
            {"a parent named like the first bone",
             [](HumanBuilderFixture& f)
             {
                 f.avatar->GetHumanDescription().m_Skeleton.push_back(
                     avatar_test::HumanoidBone("Offset", "Figure", 0, 0, 0));
                 Transform* offset = f.Add("Offset", "Figure");
                 f.Named("Pelvis")->SetParent(offset, Transform::kLocalPositionStays);
             },
             nullptr},
        };
        for (const Case& c : cases)
        {
            DropRig();
            MakeRig();
            c.change(*this);
            ravelon::memory::HeapAllocator allocator(kMemAnimation);
            animation::AvatarConstant* built = BuildAvatarFromHierarchy(avatar, Figure(), allocator);
            const std::vector<std::string> errors = RecorderErrors();
            if (c.error == nullptr)
            {
                EXPECT_NE(built, nullptr) << c.name << ": " << (errors.empty() ? "" : errors[0]);
                EXPECT_TRUE(errors.empty()) << c.name;
            }
            else
            {
                EXPECT_EQ(built, nullptr) << c.name;
                ASSERT_EQ(errors.size(), 1u) << c.name;
                EXPECT_EQ(errors[0], std::string("error: ") + c.error) << c.name;
            }
            if (built != nullptr)
                animation::DestroyAvatarConstant(built, allocator);
        }
    }
} // namespace animator_tests
