// Skin matrices of 100 animators without their transform hierarchy (each a 32-bone chain
// posed by its clip in the avatar's skeleton), one job per animator through
// Animator::CalculateSkinMatrices, against the same bones' world matrices read from the
// transforms of 100 animators that keep their hierarchy (the same chain, clip and pose), one
// job per hierarchy. Measured in pairs; the counter skin_x is the median ratio of the skeleton
// jobs to the transform reads.
#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/AvatarTestSupport.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Modules/Animation/ravelon/ConstantBuilderTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "bench/support/OneStateController.h"
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Also the number of jobs in a timed pass: index i picks flats[i] or bones[i] and the 32
    // matrices from i * kBones on, so skin and read hold 3,200 matrices each.
    constexpr int kSkinnedAnimators = 100;
    constexpr int kBones = 32;
    constexpr float kSkinStep = 1.0f / 30.0f;

    // Hashes the whole path, not the bone's last name, over the same string that BonePath gives
    // the clip's curves.
    uint32_t PathHash(const std::string& path)
    {
        return CRC32::Compute(path.c_str(), path.size());
    }

    // "b0", "b0/b1", ...: bone k's path below the animator.
    std::string BonePath(int k)
    {
        std::string path;
        // The loop includes k itself, so bone 0 gives "b0" and not an empty path. The skeleton's
        // root "Chain" stays out, since paths start below the animator.
        for (int i = 0; i <= k; ++i)
            path += (i == 0 ? "b" : "/b") + std::to_string(i);
        return path;
    }

    // The constructor builds both sets of animators and poses them once; the two timed methods
    // then only read that pose, so they can run in either order and any number of times.
    struct SkinnedScene
    {
        SkinnedScene()
        {
            SetLogConsoleOutputEnabled(false);
            RegisterObjectModelClasses();
            RegisterTransformModule();
            AnimationModule::RegisterClasses();
            TypeManager::InitializeAllTypes();
            // The destructor leaves the job system running, so a later scene in the same process
            // finds it here and keeps it.
            if (!IsJobSystemCreated())
                CreateJobSystem();
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            RavelonAnimation::Publish();

            // One avatar, one clip and one controller serve all 200 animators, so they have to
            // outlive the GameObjects.
            rig = Object::Produce<Avatar>();
            rig->SetName("Chain");
            HumanDescription& d = rig->GetHumanDescription();
            // The skeleton's root has an empty parent name and b0 names it as its parent, which
            // makes 33 skeleton entries for 32 bones.
            d.m_Skeleton.push_back(avatar_test::HumanoidBone("Chain", "", 0, 0, 0));
            for (int k = 0; k < kBones; ++k)
            {
                const std::string name = "b" + std::to_string(k);
                const std::string parent = k == 0 ? "Chain" : "b" + std::to_string(k - 1);
                // The 0.25 offset has to equal the local position given to the transform chains
                // below, or the two sides would hold different poses and pose_gap would grow.
                d.m_Skeleton.push_back(avatar_test::HumanoidBone(name.c_str(), parent.c_str(), 0, 0.25f, 0));
            }
            rig->BuildConstant();

            // Every bone turns about z by its own curve.
            clip = Object::Produce<AnimationClip>();
            for (int k = 0; k < kBones; ++k)
            {
                AnimationCurveQuaternion turn;
                for (int key = 0; key < 4; ++key)
                {
                    // Bone 5 gets the angles 0.25, 0.30, 0 and 0.05 at its four keys. The pattern
                    // repeats after seven bones, so b7 turns as b0 does.
                    const float angle = 0.05f * float((k + key) % 7);
                    turn.AddKey(
                        KeyframeTpl<Quaternionf>(0.33f * float(key), AxisAngleToQuaternion(Vector3f(0, 0, 1), angle)));
                }
                clip->AppendRotationCurve(turn, core::string(BonePath(k).c_str()));
            }
            clip->GetSettings().m_LoopTime = true;
            // Comes after the curves and the loop setting are in place, and before the controller
            // is made from the clip.
            clip->BuildMuscleClip();
            controller = bench_support::MakeOneStateController(b, clip, "Skin", "Sway");

            // Kept in bone order, so that nodes[k] and the k-th matrix of each animator belong to
            // bone k.
            std::vector<uint32_t> hashes;
            for (int k = 0; k < kBones; ++k)
                hashes.push_back(PathHash(BonePath(k)));
            for (int i = 0; i < kSkinnedAnimators; ++i)
            {
                // Without a hierarchy: only the root; the skeleton holds the bones.
                GameObject* flat =
                    GameObjectUtility::CreateGameObject(("flat" + std::to_string(i)).c_str(), "Transform", nullptr);
                Animator* a = static_cast<Animator*>(GameObjectUtility::AddComponent(*flat, TypeOf<Animator>()));
                a->SetHasTransformHierarchy(false);
                a->SetAvatar(rig);
                a->SetRuntimeAnimatorController(controller);
                flats.push_back(a);
                roots.push_back(flat);

                GameObject* full =
                    GameObjectUtility::CreateGameObject(("full" + std::to_string(i)).c_str(), "Transform", nullptr);
                Transform* parent = full->QueryComponent<Transform>();
                std::vector<Transform*> chain;
                for (int k = 0; k < kBones; ++k)
                {
                    // The names and the nesting have to spell the clip's paths ("b0/b1/..."), as
                    // the curves find these transforms by path.
                    GameObject* bone =
                        GameObjectUtility::CreateGameObject(("b" + std::to_string(k)).c_str(), "Transform", nullptr);
                    Transform* t = bone->QueryComponent<Transform>();
                    t->SetParent(parent, Transform::kLocalPositionStays);
                    t->SetLocalPosition(Vector3f(0, 0.25f, 0));
                    chain.push_back(t);
                    parent = t;
                }
                // Hides the scene's member of the same name to the end of this loop body; the
                // controller above was built with the member.
                Animator* b = static_cast<Animator*>(GameObjectUtility::AddComponent(*full, TypeOf<Animator>()));
                b->SetAvatar(rig);
                b->SetRuntimeAnimatorController(controller);
                bones.push_back(chain);
                roots.push_back(full);
            }
            // The only frame the scene runs. It poses both sets before any timing, so animator
            // evaluation stays out of the measured passes.
            Frame();
            nodes.resize(kBones);
            // One mapping is enough for all the flat animators because they share the avatar. The
            // hashes are needed only here; nodes is kept for the jobs.
            mapped = flats[0]->MapSkeletonHashes(hashes.data(), hashes.size(), nodes.data());
            // Sized once, before any job runs: the jobs write into separate ranges of this storage
            // and need no lock.
            skin.resize(size_t(kSkinnedAnimators) * kBones);
            read.resize(size_t(kSkinnedAnimators) * kBones);
        }

        // Users go before what they use: first the GameObjects with their animators, then the
        // director, and last the controller, the clip and the avatar.
        ~SkinnedScene()
        {
            for (GameObject* go : roots)
                GameObjectUtility::DestroyObjectHighLevel(go);
            DestroyDirectorManager();
            RavelonAnimation::Withdraw();
            Object::DestroyAndFree(controller);
            Object::DestroyAndFree(clip);
            Object::DestroyAndFree(rig);
        }

        void Frame()
        {
            director->SampleFrameTimeFrom(kSkinStep, kSkinStep);
            director->RunStage(kDirectorStageAnimationBegin);
            director->RunStage(kDirectorStageAnimationEnd);
        }

        // One job per animator over `body(animator index)`, waited for.
        template <class Body> static void RunJobs(Body& body)
        {
            JobFence fence;
            ScheduleJobForEach(
                fence, [](void* data, unsigned index) { (*static_cast<Body*>(data))(int(index)); }, &body,
                unsigned(kSkinnedAnimators));
            // The jobs hold a bare pointer to the caller's local body, so this wait has to end
            // before the method returns.
            fence.Complete();
        }

        double TimeSkinMatrices()
        {
            auto body = [this](int i)
            {
                const Animator& a = *flats[size_t(i)];
                // Looked up inside the job, so finding the root's matrix counts towards the
                // skeleton side's time.
                const Matrix4x4f toWorld = a.GetGameObjectPtr()->QueryComponent<Transform>()->GetLocalToWorldMatrix();
                // Animator 2 fills entries 64 to 95.
                a.CalculateSkinMatrices(nodes.data(), kBones, toWorld, &skin[size_t(i) * kBones]);
            };
            const auto start = std::chrono::steady_clock::now();
            RunJobs(body);
            return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }

        double TimeTransformReads()
        {
            auto body = [this](int i)
            {
                const std::vector<Transform*>& chain = bones[size_t(i)];
                for (int k = 0; k < kBones; ++k)
                    read[size_t(i) * kBones + size_t(k)] = chain[size_t(k)]->GetLocalToWorldMatrix();
            };
            // Wall time from scheduling to the last job's end, taken just as in TimeSkinMatrices,
            // so the cost of starting jobs weighs on both sides.
            const auto start = std::chrono::steady_clock::now();
            RunJobs(body);
            return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }

        ravelon_test::ConstantBuilderBase b;
        DirectorManager* director = nullptr;
        Avatar* rig = nullptr;
        AnimationClip* clip = nullptr;
        AnimatorController* controller = nullptr;
        std::vector<GameObject*> roots;
        std::vector<Animator*> flats;
        std::vector<std::vector<Transform*>> bones;
        std::vector<uint16_t> nodes;
        bool mapped = false;
        std::vector<Matrix4x4f> skin;
        std::vector<Matrix4x4f> read;
    };

    void BM_SkinMatricesAgainstTransformReads(benchmark::State& state)
    {
        SkinnedScene scene;
        if (!scene.mapped)
        {
            state.SkipWithError("the chain's bones name no skeleton nodes");
            return;
        }
        benchsupport::LoadWindow load;
        benchsupport::SideBySide pairs("skin_us");
        bool swap = false;
        for (auto _ : state)
        {
            double skin, read;
            if (swap)
            {
                read = scene.TimeTransformReads();
                skin = scene.TimeSkinMatrices();
            }
            else
            {
                skin = scene.TimeSkinMatrices();
                read = scene.TimeTransformReads();
            }
            // Alternating the order keeps a gain or loss from running second from falling on one
            // side only.
            swap = !swap;
            pairs.Add(skin, read);
        }
        // Both sides read one pose: the last bone of the first chain stands at one place.
        const Vector3f a = scene.skin[kBones - 1].GetPosition() -
                           scene.flats[0]->GetGameObjectPtr()->QueryComponent<Transform>()->GetPosition();
        // Each side's root position is taken off first, so only the bone's offset from its own
        // animator is compared. Entry 31 is the last bone of animator 0, and both arrays were
        // filled by the loop above.
        const Vector3f b = scene.read[kBones - 1].GetPosition() - scene.bones[0][0]->GetParent()->GetPosition();
        // Near 0 when the two poses agree; it is only reported and does not fail the run.
        state.counters["pose_gap"] = Magnitude(a - b);
        pairs.Report(state);
        load.Report(state);
        // Times two because an iteration produces 3,200 matrices on each side, 6,400 in all.
        state.SetItemsProcessed(state.iterations() * kSkinnedAnimators * kBones * 2);
    }
    // Real time, because the work runs in jobs and the calling thread's processor time would miss
    // the workers' share. The time shown covers both passes of a pair; the comparison is in the
    // counters.
    BENCHMARK(BM_SkinMatricesAgainstTransformReads)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
