// 10,000 boxes on two layers falling onto a ground for 300 fixed steps of 0.02 s.
//   BM_FallingBoxesSideBySide: through the engine (game objects with box colliders and rigid
//     bodies, the transform watch, the step as an engine job, the write-back to the
//     transforms and the contact reports) against the same bodies in a plain discrete
//     dynamics world whose poses are read back after every step; the two in pairs, the
//     order swapped every pair. Counters: ms (ours), ms_ref, ms_x (the ratio), the load.
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchOnce.h"
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    constexpr float kDt = 0.02f;

    int Side()
    {
        return int(kolvi::bench::Size(100, 10));
    }
    int Steps()
    {
        return int(kolvi::bench::Size(300, 20));
    }

    // Box i of a side x side grid, stacked in two tiers so neighbours land on each other.
    Vector3f BoxPosition(int i, int side)
    {
        const int x = i % side, z = (i / side) % side;
        return Vector3f(float(x) * 1.5f - side * 0.75f, 1.0f + float(i % 2) * 1.2f, float(z) * 1.5f - side * 0.75f);
    }

    double Ms(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
    }

    double RunEngine()
    {
        RegisterTransformModule();
        RegisterObjectModelClasses();
        PhysicsModule::RegisterClasses();
        PhysicsManager* manager = Object::Produce<PhysicsManager>();
        manager->Reset();
        SetManagerInContext(kPhysicsManager, manager);
        PhysicsManager::InitializeModule();
        std::vector<GameObject*> objects;
        const auto make = [&](const Vector3f& position, const Vector3f& size, int layer, bool body)
        {
            GameObject* go = GameObjectUtility::CreateGameObject("Box", "Transform", nullptr);
            go->SetLayer(layer);
            go->QueryComponent<Transform>()->SetPosition(position);
            static_cast<BoxCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<BoxCollider>()))->SetSize(size);
            if (body)
                GameObjectUtility::AddComponent(*go, TypeOf<Rigidbody>());
            objects.push_back(go);
        };
        const int side = Side();
        make(Vector3f(0, -0.5f, 0), Vector3f(side * 2.0f, 1, side * 2.0f), 0, false);
        for (int i = 0; i < side * side; ++i)
            make(BoxPosition(i, side), Vector3f(1, 1, 1), i % 2 == 0 ? 0 : 8, true);
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < Steps(); ++step)
            PhysicsManager::Simulate(PhysicsManager::GetDefaultPhysicsSceneHandle(), kDt);
        const double ms = Ms(start);
        for (GameObject* go : objects)
            GameObjectUtility::DestroyObjectHighLevel(go);
        PhysicsManager::CleanupModule();
        SetManagerInContext(kPhysicsManager, nullptr);
        Object::DestroyAndFree(manager);
        return ms;
    }

    double RunPlainBullet()
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 6;
        const int side = Side();
        btBoxShape groundShape(btVector3(side, 0.5f, side));
        btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        world.addRigidBody(&ground);
        std::vector<std::unique_ptr<btBoxShape>> shapes;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (int i = 0; i < side * side; ++i)
        {
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
            btVector3 inertia;
            shapes.back()->calculateLocalInertia(1.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shapes.back().get(), inertia);
            info.m_angularDamping = 0.05f;
            // The engine's bodies fall asleep by the settings' default sleep threshold, 0.005,
            // which the layer turns into the speed sqrt(2 x 0.005) for both the linear and
            // the angular speed.
            info.m_linearSleepingThreshold = std::sqrt(2.0f * 0.005f);
            info.m_angularSleepingThreshold = std::sqrt(2.0f * 0.005f);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            const Vector3f p = BoxPosition(i, side);
            bodies.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            world.addRigidBody(bodies.back().get());
        }
        const auto start = std::chrono::steady_clock::now();
        float sum = 0;
        for (int step = 0; step < Steps(); ++step)
        {
            world.stepSimulation(kDt, 0, kDt);
            for (const std::unique_ptr<btRigidBody>& body : bodies)
                sum += body->getWorldTransform().getOrigin().y();
        }
        const double ms = Ms(start);
        benchmark::DoNotOptimize(sum);
        for (const std::unique_ptr<btRigidBody>& body : bodies)
            world.removeRigidBody(body.get());
        world.removeRigidBody(&ground);
        return ms;
    }

    void BM_FallingBoxesSideBySide(benchmark::State& state)
    {
        benchsupport::LoadWindow load;
        benchsupport::SideBySide figure("ms");
        bool oursFirst = true;
        for (auto _ : state)
        {
            double ours, reference;
            if (oursFirst)
            {
                ours = RunEngine();
                reference = RunPlainBullet();
            }
            else
            {
                reference = RunPlainBullet();
                ours = RunEngine();
            }
            oursFirst = !oursFirst;
            figure.Add(ours, reference);
            state.SetIterationTime(ours / 1e3);
        }
        figure.Report(state);
        load.Report(state);
    }
    BENCHMARK(BM_FallingBoxesSideBySide)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(5));
} // namespace
