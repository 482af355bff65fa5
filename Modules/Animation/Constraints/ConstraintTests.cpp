// Constraints: each kind's result at weights 0, 0.5 and 1, locked axes and offsets; the
// manager's order (a chain of dependent constraints, two on one object) and its groups on
// jobs; the collection walks on hierarchies and chains of any depth.

#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/Constraints/Constraint.h"
#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Runtime/BaseClasses/HierarchyStructureVersion.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <pthread.h>
#include <string>

namespace constraint_tests
{
    Quaternionf AboutY(float degrees)
    {
        const float h = degrees * 0.5f * 0.017453292f;
        return Quaternionf(0, std::sin(h), 0, std::cos(h));
    }

    void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-5f) << what << " [" << i << "]";
    }
    void ExpectNear(const Quaternionf& a, const Quaternionf& b, const char* what)
    {
        const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((&a.x)[i], sign * (&b.x)[i], 1e-5f) << what << " [" << i << "]";
    }

    class ConstraintFixture : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            AnimationModule::RegisterClasses();
            CreateConstraintManager();
            manager = GetConstraintManagerPtr();
            // The target every table case follows: at (2, 4, 6), turned 90 degrees about Y,
            // scaled (2, 4, 0.5).
            target = Make("Target");
            target->SetLocalPosition(Vector3f(2, 4, 6));
            target->SetLocalRotation(AboutY(90));
            target->SetLocalScale(Vector3f(2, 4, 0.5f));
        }
        void TearDown() override
        {
            DestroyConstraintManager();
            TransformTest::Fixture::TearDown();
        }
        template <class T> T* Add(Transform& where)
        {
            return static_cast<T*>(GameObjectUtility::AddComponent(*where.GetGameObjectPtr(), TypeOf<T>()));
        }
        ConstraintManager* manager = nullptr;
        Transform* target = nullptr;
    };

    // One follower at the origin per case; the case sets its constraint up, the manager runs
    // once, and the follower's local values are checked against the table.
    TEST_F(ConstraintFixture, EachKindGivesTheTabledTransform)
    {
        struct Case
        {
            const char* name;
            std::function<void(Transform& follower)> setUp;
            Vector3f position;
            Quaternionf rotation;
            Vector3f scale;
        };
        const Quaternionf none = Quaternionf::identity();
        const Vector3f zero = Vector3f::zero, one = Vector3f::one;
        auto position = [this](float weight, uint8_t axes, Vector3f offset, Vector3f rest)
        {
            return [=, this](Transform& t)
            {
                PositionConstraint* c = Add<PositionConstraint>(t);
                c->m_RestTranslation = rest;
                c->m_TranslationOffset = offset;
                c->m_TranslationAxes = axes;
                c->SetWeight(weight);
                c->AddSource(target, 1.0f);
            };
        };
        auto rotation = [this](float weight, uint8_t axes, Vector3f offset)
        {
            return [=, this](Transform& t)
            {
                RotationConstraint* c = Add<RotationConstraint>(t);
                c->m_RotationOffset = offset;
                c->m_RotationAxes = axes;
                c->SetWeight(weight);
                c->AddSource(target, 1.0f);
            };
        };
        auto scale = [this](float weight, uint8_t axes, Vector3f offset)
        {
            return [=, this](Transform& t)
            {
                ScaleConstraint* c = Add<ScaleConstraint>(t);
                c->m_ScaleOffset = offset;
                c->m_ScaleAxes = axes;
                c->SetWeight(weight);
                c->AddSource(target, 1.0f);
            };
        };
        auto parent = [this](float weight, uint8_t axes, Vector3f offset, Vector3f rotationOffset)
        {
            return [=, this](Transform& t)
            {
                ParentConstraint* c = Add<ParentConstraint>(t);
                c->m_Axes = axes;
                c->m_SourceOffsets.push_back({offset, rotationOffset});
                c->SetWeight(weight);
                c->AddSource(target, 1.0f);
            };
        };
        // Aim and look-at aim at a point on +X of the follower: a quarter turn about Y.
        auto aim = [this](float weight, uint8_t axes, Vector3f offset)
        {
            return [=, this](Transform& t)
            {
                Transform* point = Make("AimPoint");
                point->SetLocalPosition(Vector3f(5, 0, 0));
                AimConstraint* c = Add<AimConstraint>(t);
                c->m_RotationOffset = offset;
                c->m_RotationAxes = axes;
                c->SetWeight(weight);
                c->AddSource(point, 1.0f);
            };
        };
        auto lookAt = [this](float weight)
        {
            return [=, this](Transform& t)
            {
                Transform* point = Make("LookPoint");
                point->SetLocalPosition(Vector3f(5, 0, 0));
                LookAtConstraint* c = Add<LookAtConstraint>(t);
                c->SetWeight(weight);
                c->AddSource(point, 1.0f);
            };
        };
        const Case cases[] = {
            {"position w0 rests", position(0, 7, zero, Vector3f(1, 1, 1)), Vector3f(1, 1, 1), none, one},
            {"position w0.5", position(0.5f, 7, zero, zero), Vector3f(1, 2, 3), none, one},
            {"position w1", position(1, 7, zero, zero), Vector3f(2, 4, 6), none, one},
            {"position X and Z only", position(1, 5, zero, zero), Vector3f(2, 0, 6), none, one},
            {"position offset", position(1, 7, Vector3f(1, 0, -1), zero), Vector3f(3, 4, 5), none, one},
            {"rotation w0", rotation(0, 7, zero), zero, none, one},
            {"rotation w0.5", rotation(0.5f, 7, zero), zero, AboutY(45), one},
            {"rotation w1", rotation(1, 7, zero), zero, AboutY(90), one},
            {"rotation X locked to Y free", rotation(1, 1, zero), zero, none, one},
            {"rotation offset", rotation(1, 7, Vector3f(0, 30, 0)), zero, AboutY(120), one},
            {"scale w0", scale(0, 7, one), zero, none, one},
            {"scale w0.5", scale(0.5f, 7, one), zero, none, Vector3f(1.5f, 2.5f, 0.75f)},
            {"scale w1", scale(1, 7, one), zero, none, Vector3f(2, 4, 0.5f)},
            {"scale Y only", scale(1, 2, one), zero, none, Vector3f(1, 4, 1)},
            {"scale offset", scale(1, 7, Vector3f(2, 1, 1)), zero, none, Vector3f(4, 4, 0.5f)},
            {"parent w0", parent(0, 0x3F, zero, zero), zero, none, one},
            {"parent w0.5", parent(0.5f, 0x3F, zero, zero), Vector3f(1, 2, 3), AboutY(45), one},
            {"parent w1", parent(1, 0x3F, zero, zero), Vector3f(2, 4, 6), AboutY(90), one},
            // The offset turns with the source: +X a quarter turn about Y is -Z.
            {"parent offsets", parent(1, 0x3F, Vector3f(1, 0, 0), Vector3f(0, 30, 0)), Vector3f(2, 4, 5), AboutY(120),
             one},
            {"parent translation only", parent(1, 0x07, zero, zero), Vector3f(2, 4, 6), none, one},
            {"aim w0", aim(0, 7, zero), zero, none, one},
            {"aim w0.5", aim(0.5f, 7, zero), zero, AboutY(45), one},
            {"aim w1", aim(1, 7, zero), zero, AboutY(90), one},
            {"aim X only", aim(1, 1, zero), zero, none, one},
            {"aim offset", aim(1, 7, Vector3f(0, -30, 0)), zero, AboutY(60), one},
            {"look-at w0", lookAt(0), zero, none, one},
            {"look-at w0.5", lookAt(0.5f), zero, AboutY(45), one},
            {"look-at w1", lookAt(1), zero, AboutY(90), one},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Transform* follower = Make(c.name);
            c.setUp(*follower);
            manager->Update();
            ExpectNear(follower->GetLocalPosition(), c.position, "position");
            ExpectNear(follower->GetLocalRotation(), c.rotation, "rotation");
            ExpectNear(follower->GetLocalScale(), c.scale, "scale");
            Destroy(follower);
        }
    }

    // Registered in the worst order (C, B, A), a chain C <- B <- A <- target still settles in
    // one update; two constraints on one object run in the order they were added.
    TEST_F(ConstraintFixture, DependentConstraintsRunAfterWhatTheyRead)
    {
        Transform* a = Make("A");
        Transform* b = Make("B");
        Transform* c = Make("C");
        PositionConstraint* onC = Add<PositionConstraint>(*c);
        onC->m_TranslationOffset = Vector3f(0, 1, 0);
        onC->AddSource(b, 1.0f);
        PositionConstraint* onB = Add<PositionConstraint>(*b);
        onB->m_TranslationOffset = Vector3f(1, 0, 0);
        onB->AddSource(a, 1.0f);
        Add<PositionConstraint>(*a)->AddSource(target, 1.0f);

        Transform* f = Make("F");
        Transform* p = Make("P");
        p->SetLocalPosition(Vector3f(5, 0, 0));
        Transform* q = Make("Q");
        q->SetLocalPosition(Vector3f(5, 0, 5));
        Add<PositionConstraint>(*f)->AddSource(p, 1.0f);
        Add<AimConstraint>(*f)->AddSource(q, 1.0f);

        manager->Update();
        ExpectNear(a->GetLocalPosition(), Vector3f(2, 4, 6), "A");
        ExpectNear(b->GetLocalPosition(), Vector3f(3, 4, 6), "B");
        ExpectNear(c->GetLocalPosition(), Vector3f(3, 5, 6), "C");
        // The aim saw F already moved to P: Q lies straight ahead on +Z. Aiming from the origin
        // would have turned it 45 degrees.
        ExpectNear(f->GetLocalPosition(), Vector3f(5, 0, 0), "F");
        ExpectNear(f->GetLocalRotation(), Quaternionf::identity(), "F aim");
        std::vector<size_t> groups = manager->GetLastGroupSizes();
        ASSERT_GE(groups.size(), 3u);
    }

    // The order is kept between updates only while what it was made from stays: a reader that
    // comes to be read (its sources swapped), or a follower moved under another, is ordered anew.
    TEST_F(ConstraintFixture, TheOrderFollowsChangedSourcesAndParents)
    {
        Transform* a = Make("A");
        Transform* b = Make("B");
        PositionConstraint* onA = Add<PositionConstraint>(*a);
        onA->AddSource(target, 1.0f);
        PositionConstraint* onB = Add<PositionConstraint>(*b);
        onB->m_TranslationOffset = Vector3f(1, 0, 0);
        onB->AddSource(a, 1.0f);
        manager->Update();
        ExpectNear(b->GetLocalPosition(), Vector3f(3, 4, 6), "B reads A");

        // Now A reads B, which follows the target: B must run first, in the same update.
        onB->GetSourcesForEdit()[0].m_Transform = target;
        onA->GetSourcesForEdit()[0].m_Transform = b;
        onA->m_TranslationOffset = Vector3f(0, 1, 0);
        manager->Update();
        ExpectNear(b->GetLocalPosition(), Vector3f(3, 4, 6), "B follows the target");
        ExpectNear(a->GetLocalPosition(), Vector3f(3, 5, 6), "A reads B after it moved");

        // B under A: the constrained parent runs first.
        Transform* anchor = Make("Anchor");
        anchor->SetLocalPosition(Vector3f(0, 0, 1));
        onA->GetSourcesForEdit()[0].m_Transform = anchor;
        onA->m_TranslationOffset = Vector3f(0, 0, 0);
        manager->Update();
        b->SetParent(a);
        manager->Update();
        ExpectNear(a->GetLocalPosition(), Vector3f(0, 0, 1), "A at the anchor");
        ExpectNear(b->GetLocalPosition(), Vector3f(3, 4, 5), "B in A's space after A moved");
    }

    // A constraint without sources, or with evaluation off, leaves its transform alone;
    // a constrained parent runs before its constrained child.
    TEST_F(ConstraintFixture, InvalidConstraintsAreLeftOutAndParentsRunFirst)
    {
        Transform* idle = Make("Idle");
        idle->SetLocalPosition(Vector3f(7, 7, 7));
        Add<PositionConstraint>(*idle);
        Transform* off = Make("Off");
        PositionConstraint* offConstraint = Add<PositionConstraint>(*off);
        offConstraint->AddSource(target, 1.0f);
        offConstraint->SetEvaluationEnabled(false);

        Transform* parent = Make("Parent");
        Transform* child = Make("Child", parent);
        // The child follows the target's world point in its parent's space; the parent moves
        // first to (1, 0, 0), so the child's local position is (1, 4, 6).
        Add<PositionConstraint>(*child)->AddSource(target, 1.0f);
        Transform* anchor = Make("Anchor");
        anchor->SetLocalPosition(Vector3f(1, 0, 0));
        Add<PositionConstraint>(*parent)->AddSource(anchor, 1.0f);

        manager->Update();
        ExpectNear(idle->GetLocalPosition(), Vector3f(7, 7, 7), "no sources");
        ExpectNear(off->GetLocalPosition(), Vector3f(0, 0, 0), "evaluation off");
        ExpectNear(parent->GetLocalPosition(), Vector3f(1, 0, 0), "parent");
        ExpectNear(child->GetLocalPosition(), Vector3f(1, 4, 6), "child");
        EXPECT_EQ(manager->GetLastGroupSizes(), (std::vector<size_t>{1, 1}));
    }

    // 1,000 followers in 8 depth groups (chains of eight) on the job workers give what one
    // thread gives.
    TEST_F(ConstraintFixture, AThousandConstraintsInEightGroupsOnJobs)
    {
        // Workers of its own, so that the groups' ranges really run beside each other.
        ShutdownJobSystem();
        CreateJobSystem(4);
        struct StopWorkers
        {
            ~StopWorkers() { ShutdownJobSystem(); }
        } stopWorkers;
        std::vector<Transform*> links;
        for (int chain = 0; chain < 125; ++chain)
        {
            Transform* previous = target;
            for (int k = 0; k < 8; ++k)
            {
                Transform* t = Make(("Link" + std::to_string(chain) + "." + std::to_string(k)).c_str());
                PositionConstraint* c = Add<PositionConstraint>(*t);
                c->m_TranslationOffset = Vector3f(float(chain), 1, 0);
                c->AddSource(previous, 1.0f);
                links.push_back(t);
                previous = t;
            }
        }
        for (bool jobs : {true, false})
        {
            SCOPED_TRACE(jobs ? "jobs" : "one thread");
            manager->SetUseJobs(jobs);
            for (Transform* t : links)
                t->SetLocalPosition(Vector3f::zero);
            manager->Update();
            EXPECT_EQ(manager->GetLastGroupSizes(), std::vector<size_t>(8, 125));
            for (int chain = 0; chain < 125; chain += 31)
                for (int k = 0; k < 8; ++k)
                    ExpectNear(links[chain * 8 + k]->GetLocalPosition(),
                               Vector3f(2 + float(chain) * float(k + 1), 4 + float(k + 1), 6), "link");
        }
    }

    // The depth order knows nothing of world-up objects: an aim whose world-up object another
    // constraint of its group turns reads that object as the last update left it, on jobs as on
    // one thread (the group writes once all of it evaluated, not while its ranges run).
    TEST_F(ConstraintFixture, AnAimReadsAWorldUpObjectItsGroupTurnsAsTheLastUpdateLeftIt)
    {
        Transform* turner = Make("Turner");
        const float h = 45.0f * 0.017453292f;
        const Quaternionf aboutZ(0, 0, std::sin(h), std::cos(h));
        turner->SetLocalRotation(aboutZ);
        Transform* up = Make("Up");
        Add<RotationConstraint>(*up)->AddSource(turner, 1.0f);
        Transform* ahead = Make("Ahead");
        ahead->SetLocalPosition(Vector3f(0, 0, 5));
        Transform* follower = Make("Follower");
        AimConstraint* aim = Add<AimConstraint>(*follower);
        aim->AddSource(ahead, 1.0f);
        aim->m_WorldUpRule = kWorldUpObjectRotation;
        aim->m_WorldUpObject = up;
        for (bool jobs : {true, false})
        {
            SCOPED_TRACE(jobs ? "jobs" : "one thread");
            manager->SetUseJobs(jobs);
            up->SetLocalRotation(Quaternionf::identity());
            follower->SetLocalRotation(AboutY(30));
            manager->Update();
            EXPECT_EQ(manager->GetLastGroupSizes(), std::vector<size_t>{2});
            ExpectNear(up->GetLocalRotation(), aboutZ, "the up object turned");
            ExpectNear(follower->GetLocalRotation(), Quaternionf::identity(), "aimed with the old up");
            // The next update sees the turned up object: the aim rolls with it.
            manager->Update();
            ExpectNear(follower->GetLocalRotation(), aboutZ, "aimed with the turned up");
        }
    }

    // Constraints that read each other through their sources, a world-up object, their parents
    // or a second constraint of their object: each scene repeats one shape (or is one chain),
    // and the groups' jobs give exactly what one thread gives, every write flagged, the
    // world-up case with the old up object as its group writes back after it evaluated.
    TEST_F(ConstraintFixture, JobsGiveWhatOneThreadGives)
    {
        ShutdownJobSystem();
        CreateJobSystem(4);
        struct StopWorkers
        {
            ~StopWorkers() { ShutdownJobSystem(); }
        } stopWorkers;
        struct Scene
        {
            const char* shape;
            // Makes one unit (the k-th) into `made`, constrained transforms into `moved`.
            std::function<void(int, std::vector<Transform*>&, std::vector<Transform*>&)> unit;
            int units;
        };
        auto name = [](const char* what, int k) { return std::string(what) + std::to_string(k); };
        const Scene scenes[] = {
            {"chains of two through their sources",
             [&](int k, std::vector<Transform*>& made, std::vector<Transform*>& moved)
             {
                 Transform* a = Make(name("A", k).c_str());
                 Transform* b = Make(name("B", k).c_str());
                 PositionConstraint* first = Add<PositionConstraint>(*a);
                 first->AddSource(target, 1.0f);
                 first->m_TranslationOffset = Vector3f(float(k), 0, 0);
                 Add<PositionConstraint>(*b)->AddSource(a, 1.0f);
                 made.insert(made.end(), {a, b});
                 moved.insert(moved.end(), {a, b});
             },
             8},
            {"an aim and the up object its group turns",
             [&](int k, std::vector<Transform*>& made, std::vector<Transform*>& moved)
             {
                 Transform* turner = Make(name("Turner", k).c_str());
                 turner->SetLocalRotation(
                     Quaternionf(0, 0, std::sin(0.1f * float(k + 1)), std::cos(0.1f * float(k + 1))));
                 Transform* up = Make(name("Up", k).c_str());
                 Add<RotationConstraint>(*up)->AddSource(turner, 1.0f);
                 Transform* follower = Make(name("Follower", k).c_str());
                 AimConstraint* aim = Add<AimConstraint>(*follower);
                 aim->AddSource(target, 1.0f);
                 aim->m_WorldUpRule = kWorldUpObjectRotation;
                 aim->m_WorldUpObject = up;
                 made.insert(made.end(), {turner, up, follower});
                 moved.insert(moved.end(), {up, follower});
             },
             8},
            {"a constrained parent and its constrained child",
             [&](int k, std::vector<Transform*>& made, std::vector<Transform*>& moved)
             {
                 Transform* parent = Make(name("Parent", k).c_str());
                 Transform* child = Make(name("Child", k).c_str(), parent);
                 PositionConstraint* p = Add<PositionConstraint>(*parent);
                 p->AddSource(target, 1.0f);
                 p->m_TranslationOffset = Vector3f(0, float(k), 0);
                 Add<AimConstraint>(*child)->AddSource(target, 1.0f);
                 made.insert(made.end(), {child, parent});
                 moved.insert(moved.end(), {parent, child});
             },
             8},
            {"two constraints on one object",
             [&](int k, std::vector<Transform*>& made, std::vector<Transform*>& moved)
             {
                 Transform* t = Make(name("Both", k).c_str());
                 Add<PositionConstraint>(*t)->AddSource(target, 0.5f + 0.1f * float(k));
                 Add<AimConstraint>(*t)->AddSource(target, 1.0f);
                 made.push_back(t);
                 moved.push_back(t);
             },
             8},
            {"followers of one free source",
             [&](int k, std::vector<Transform*>& made, std::vector<Transform*>& moved)
             {
                 Transform* t = Make(name("Follower", k).c_str());
                 Add<ParentConstraint>(*t)->AddSource(target, 1.0f);
                 made.push_back(t);
                 moved.push_back(t);
             },
             16},
            {"one chain of sixteen",
             [&](int k, std::vector<Transform*>& made, std::vector<Transform*>& moved)
             {
                 Transform* t = Make(name("Link", k).c_str());
                 Add<PositionConstraint>(*t)->AddSource(k == 0 ? target : moved.back(), 1.0f);
                 made.push_back(t);
                 moved.push_back(t);
             },
             16},
        };
        for (const Scene& scene : scenes)
        {
            SCOPED_TRACE(scene.shape);
            std::vector<Transform*> made, moved;
            for (int k = 0; k < scene.units; ++k)
                scene.unit(k, made, moved);
            std::vector<Vector3f> positions[2];
            std::vector<Quaternionf> rotations[2];
            // Every write is flagged as a change, whichever thread flagged it.
            std::vector<bool> changed[2];
            for (bool jobs : {true, false})
            {
                manager->SetUseJobs(jobs);
                for (Transform* t : moved)
                {
                    t->SetLocalPosition(Vector3f(0, 1, 0));
                    t->SetLocalRotation(AboutY(30));
                    t->SetHasChanged(false);
                }
                manager->Update();
                for (Transform* t : moved)
                {
                    positions[jobs].push_back(t->GetPosition());
                    rotations[jobs].push_back(t->GetRotation());
                    changed[jobs].push_back(t->GetHasChanged());
                }
            }
            for (size_t i = 0; i < moved.size(); ++i)
            {
                EXPECT_EQ(positions[0][i], positions[1][i]) << i;
                EXPECT_EQ(rotations[0][i], rotations[1][i]) << i;
                EXPECT_TRUE(changed[0][i]) << i;
                EXPECT_TRUE(changed[1][i]) << i;
            }
            for (Transform* t : made)
                Destroy(t);
        }
    }

    // The manager keeps its last walk of the registered constraints while none joins or leaves:
    // one added, disabled, enabled again, given a source, or destroyed between updates is seen
    // at the next update.
    TEST_F(ConstraintFixture, ConstraintsThatComeAndGoAreSeenAtTheNextUpdate)
    {
        Transform* a = Make("A");
        PositionConstraint* onA = Add<PositionConstraint>(*a);
        onA->AddSource(target, 1.0f);
        manager->Update();
        ExpectNear(a->GetLocalPosition(), Vector3f(2, 4, 6), "the first follows");

        Transform* b = Make("B");
        PositionConstraint* onB = Add<PositionConstraint>(*b);
        onB->m_TranslationOffset = Vector3f(1, 0, 0);
        manager->Update();
        ExpectNear(b->GetLocalPosition(), Vector3f(0, 0, 0), "no source yet");
        onB->AddSource(target, 1.0f);
        manager->Update();
        ExpectNear(b->GetLocalPosition(), Vector3f(3, 4, 6), "a source given");

        onB->SetEnabled(false);
        b->SetLocalPosition(Vector3f(9, 9, 9));
        manager->Update();
        ExpectNear(b->GetLocalPosition(), Vector3f(9, 9, 9), "disabled");
        onB->SetEnabled(true);
        manager->Update();
        ExpectNear(b->GetLocalPosition(), Vector3f(3, 4, 6), "enabled again");

        GameObjectUtility::DestroyObjectHighLevel(onA);
        a->SetLocalPosition(Vector3f(9, 9, 9));
        manager->Update();
        ExpectNear(a->GetLocalPosition(), Vector3f(9, 9, 9), "destroyed");
        EXPECT_EQ(manager->GetLastGroupSizes(), (std::vector<size_t>{1}));
    }

    // The order counts constraints the manager does not evaluate: a disabled one below a
    // constrained object deepens it once it has a source, and one reached through a source
    // passes the dependency on through its own sources. Editing those, or hiding their
    // object, must move the groups at the next update although no evaluated constraint changed.
    TEST_F(ConstraintFixture, TheOrderFollowsConstraintsItDoesNotEvaluate)
    {
        Transform* free = Make("Free");
        Add<PositionConstraint>(*free)->AddSource(target, 1.0f);
        Transform* parent = Make("Parent");
        Add<PositionConstraint>(*parent)->AddSource(target, 1.0f);
        Transform* child = Make("Child", parent);
        PositionConstraint* below = Add<PositionConstraint>(*child);
        below->SetEnabled(false);

        const std::vector<size_t> oneGroup{2}, twoGroups{1, 1};
        manager->Update();
        EXPECT_EQ(manager->GetLastGroupSizes(), oneGroup) << "a disabled constraint without sources counts for nothing";
        const uint64_t structure = GetHierarchyStructureVersion(), edits = GetConstraintEditVersion();
        manager->Update();
        EXPECT_EQ(GetHierarchyStructureVersion(), structure) << "an update of a still scene keeps its order";
        EXPECT_EQ(GetConstraintEditVersion(), edits);

        below->AddSource(target, 1.0f);
        manager->Update();
        EXPECT_EQ(manager->GetLastGroupSizes(), twoGroups) << "given a source, it deepens its constrained parent";
        below->SetEvaluationEnabled(false);
        manager->Update();
        EXPECT_EQ(manager->GetLastGroupSizes(), oneGroup) << "evaluation off";
        below->SetEvaluationEnabled(true);
        manager->Update();
        EXPECT_EQ(manager->GetLastGroupSizes(), twoGroups) << "evaluation on again";
        child->GetGameObjectPtr()->SetActive(false);
        manager->Update();
        EXPECT_EQ(manager->GetLastGroupSizes(), oneGroup) << "its object inactive";
        child->GetGameObjectPtr()->SetActive(true);
        manager->Update();
        EXPECT_EQ(manager->GetLastGroupSizes(), twoGroups) << "its object active again";

        // Through sources: the free follower reads an object whose disabled constraint reads
        // the parent, so the parent's constraint must run first once that source is set.
        below->GetSourcesForEdit().clear();
        Transform* relay = Make("Relay");
        PositionConstraint* relayed = Add<PositionConstraint>(*relay);
        relayed->SetEnabled(false);
        relayed->AddSource(target, 1.0f);
        Transform* follower = Make("Follower");
        Add<PositionConstraint>(*follower)->AddSource(relay, 1.0f);
        manager->Update();
        EXPECT_EQ(manager->GetLastGroupSizes(), (std::vector<size_t>{3})) << "nothing reads the parent";
        relayed->GetSourcesForEdit()[0].m_Transform = parent;
        manager->Update();
        EXPECT_EQ(manager->GetLastGroupSizes(), (std::vector<size_t>{1, 2})) << "the relay reads the parent";
    }

    // Runs `body` on a thread with a 256 KiB stack: a walk that recursed per level would
    // overflow it long before 10,000 levels.
    void RunOnSmallStack(const std::function<void()>& body)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        auto start = [](void* data) -> void*
        {
            (*static_cast<const std::function<void()>*>(data))();
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&body)), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }

    TEST_F(ConstraintFixture, WalksOfTenThousandLevelsTakeNoStack)
    {
        constexpr int kLevels = 10000;
        // A hierarchy 10,000 deep with a constraint at the bottom.
        Transform* top = Make("Top");
        Transform* t = top;
        for (int i = 1; i < kLevels; ++i)
            t = Make("Level", t);
        Add<PositionConstraint>(*t)->AddSource(target, 1.0f);
        // A chain of 10,000 constraints, each reading the object of the next.
        std::vector<Transform*> chain;
        for (int i = 0; i < kLevels; ++i)
            chain.push_back(Make("Chain"));
        std::vector<PositionConstraint*> constraints;
        for (int i = 0; i < kLevels; ++i)
        {
            constraints.push_back(Add<PositionConstraint>(*chain[i]));
            constraints.back()->AddSource(i + 1 < kLevels ? chain[i + 1] : target, 1.0f);
        }
        size_t inHierarchy = 0, dependencies = 0;
        RunOnSmallStack(
            [&]
            {
                ConstraintSet set;
                CollectConstraintsInHierarchy(*top->GetGameObjectPtr(), set);
                inHierarchy = set.size();
                set.clear();
                CollectSourceDependencies(*constraints.front(), set);
                dependencies = set.size();
            });
        EXPECT_EQ(inHierarchy, 1u);
        EXPECT_EQ(dependencies, size_t(kLevels - 1));
    }

    // The record a constraint hands its job: rest, offset, weight and masks by evaluation mode
    // and applied settings; look-at's own weight and rest; per-source offsets paired with the
    // sources that resolve; a constraint whose every source is gone still gets its record.
    TEST_F(ConstraintFixture, TheJobRecordFollowsTheModeTheWeightAndTheResolvedSources)
    {
        const Vector3f zero = Vector3f::zero, rest(1, 2, 3), offset(4, 5, 6);
        PositionConstraint* position = Add<PositionConstraint>(*Make("RecordPosition"));
        position->m_RestTranslation = rest;
        position->m_TranslationOffset = offset;
        position->m_TranslationAxes = 5;
        position->AddSource(target, 1.0f);
        struct Case
        {
            const char* name;
            int32_t mode;
            bool applied;
            float weight;
            float expectedWeight;
            Vector3f expectedRest;
            Vector3f expectedOffset;
            uint32_t expectedMask;
        };
        const Case cases[] = {
            {"normal, applied", kConstraintEvaluateNormal, true, 0.5f, 0.5f, rest, offset, 5},
            {"normal, not applied", kConstraintEvaluateNormal, false, 0.5f, 0.5f, rest, zero, 7},
            {"sources only", kConstraintEvaluateSourcesOnly, true, 0.5f, 1.0f, zero, zero, 7},
            {"keep offset, not applied", kConstraintEvaluateKeepOffset, false, 0.5f, 0.5f, zero, offset, 7},
            {"weight -0.5", kConstraintEvaluateNormal, true, -0.5f, 0.0f, rest, offset, 5},
            {"weight 3", kConstraintEvaluateNormal, true, 3.0f, 1.0f, rest, offset, 5},
            {"weight NaN", kConstraintEvaluateNormal, true, std::nanf(""), 0.0f, rest, offset, 5},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            position->SetEvaluationMode(c.mode);
            position->SetSettingsApplied(c.applied);
            position->SetWeight(c.weight);
            const ConstraintJobData r = FillConstraintJobData(*position);
            EXPECT_EQ(r.kind, kConstraintJobPosition);
            EXPECT_EQ(r.weight, c.expectedWeight);
            ExpectNear(r.rest.translation, c.expectedRest, "rest");
            ExpectNear(r.offset.translation, c.expectedOffset, "offset");
            ExpectNear(r.rest.scale, Vector3f::one, "rest scale");
            EXPECT_EQ(r.translationAxisMask, c.expectedMask);
            EXPECT_EQ(r.rotationAxisMask, 0u);
            EXPECT_EQ(r.scaleAxisMask, 0u);
        }

        // Look-at: the weight is taken as it is, in every mode; its rest needs applied settings.
        LookAtConstraint* lookAt = Add<LookAtConstraint>(*Make("RecordLookAt"));
        lookAt->m_RestRotation = rest;
        lookAt->AddSource(target, 1.0f);
        lookAt->SetWeight(3.0f);
        lookAt->SetEvaluationMode(kConstraintEvaluateSourcesOnly);
        ConstraintJobData r = FillConstraintJobData(*lookAt);
        EXPECT_EQ(r.kind, kConstraintJobAim);
        EXPECT_EQ(r.weight, 3.0f);
        EXPECT_EQ(r.rotationAxisMask, 7u);
        ExpectNear(r.aimAxis, Vector3f(0, 0, 1), "look-at aims along z");
        lookAt->SetEvaluationMode(kConstraintEvaluateNormal);
        lookAt->SetSettingsApplied(false);
        ExpectNear(FillConstraintJobData(*lookAt).rest.rotation, zero, "rest without applied settings");
        lookAt->SetSettingsApplied(true);
        ExpectNear(FillConstraintJobData(*lookAt).rest.rotation, rest, "rest with applied settings");

        // Parent: the second of three sources does not resolve; the offsets of the first and
        // the third go with them, and its own offset triple is zero, scale included.
        Transform* third = Make("RecordThird");
        ParentConstraint* parent = Add<ParentConstraint>(*Make("RecordParent"));
        parent->AddSource(target, 0.25f);
        parent->AddSource(nullptr, 0.5f);
        parent->AddSource(third, 0.75f);
        parent->m_SourceOffsets.resize(3);
        for (int k = 0; k < 3; ++k)
            parent->m_SourceOffsets[size_t(k)].m_Translation = Vector3f(float(k + 1), 0, 0);
        r = FillConstraintJobData(*parent);
        EXPECT_EQ(r.kind, kConstraintJobParent);
        ASSERT_EQ(r.sourceTransforms.size(), 2u);
        ASSERT_EQ(r.sourceTranslationOffsets.size(), 2u);
        EXPECT_EQ(r.sourceWeights[1], 0.75f);
        ExpectNear(r.sourceTranslationOffsets[0], Vector3f(1, 0, 0), "first source's offset");
        ExpectNear(r.sourceTranslationOffsets[1], Vector3f(3, 0, 0), "third source's offset");
        ExpectNear(r.offset.scale, zero, "parent offset scale");

        // Every source gone: a record with empty source arrays.
        ScaleConstraint* orphan = Add<ScaleConstraint>(*Make("RecordOrphan"));
        orphan->AddSource(nullptr, 1.0f);
        r = FillConstraintJobData(*orphan);
        EXPECT_EQ(r.kind, kConstraintJobScale);
        EXPECT_TRUE(r.sourceTransforms.empty());
        EXPECT_TRUE(r.sourceWeights.empty());
        EXPECT_TRUE(r.sourceTranslationOffsets.empty());
        EXPECT_TRUE(r.sourceRotationOffsets.empty());
    }
} // namespace constraint_tests
