// One frame of 10,000 script behaviours whose Update moves their transform through
// Transform.position (get, add, set: two internal calls, on a transform each behaviour
// kept from Awake, or asked for with a third call every frame), run by the engine's
// behaviour manager, against the same loop written in C++ on the engine's Transforms
// (GetPosition, add, SetPosition). Both move the same kind of transforms: roots in their
// own hierarchies, with the same change bookkeeping.
//
// Element writes of one Persistent native array by four threads at once, each to its own
// range, against the same writes through a plain pointer into a block of the same size:
// an element access is meant to cost what the plain write costs, whatever the threads.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "KolviEngine/NativeArray.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/UnsafeUtilityBindings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformBindings.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    constexpr int kBehaviourCount = 10000;

    void Setup()
    {
        static const bool s_Ready = []
        {
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterScriptingClasses();
            LinkTestScripts();
            InitializeScriptingRuntime("", "", 0, nullptr);
            MonoManager* manager = Object::Produce<MonoManager>();
            std::vector<core::string> names;
            names.push_back(core::string("KolviEngine.dll"));
            names.push_back(core::string("KolviEngine.CoreModule.dll"));
            names.push_back(core::string("KolviTestScripts.dll"));
            manager->SetAssemblies(names, std::vector<int32_t>{0, 0, 2});
            manager->AwakeFromLoad(kDefaultAwakeFromLoad);
            RegisterObjectBindings();
            RegisterGameObjectBindings();
            RegisterTransformBindings();
            return true;
        }();
        (void)s_Ready;
    }

    // kBehaviourCount game objects, each with a script of the class (null: none).
    class Movers
    {
      public:
        explicit Movers(const char* scriptClass)
        {
            Setup();
            ScriptingClassPtr klass =
                scriptClass ? LookupScriptingClass("KolviTestScripts.dll", "KolviTests", scriptClass) : nullptr;
            for (int i = 0; i < kBehaviourCount; ++i)
            {
                GameObject* go = GameObjectUtility::CreateGameObject("Mover", "Transform", nullptr);
                m_GameObjects.push_back(go);
                transforms.push_back(go->QueryComponent<Transform>());
                if (klass != nullptr)
                    AddScriptComponent(*go, klass);
            }
        }
        ~Movers()
        {
            for (GameObject* go : m_GameObjects)
                GameObjectUtility::DestroyObjectHighLevel(go);
        }

        std::vector<Transform*> transforms;

      private:
        std::vector<GameObject*> m_GameObjects;
    };

    void BM_NativeUpdateLoop(benchmark::State& state)
    {
        Movers movers(nullptr);
        const Vector3f step(0.001f, 0.0f, 0.0f);
        for (auto _ : state)
        {
            for (Transform* transform : movers.transforms)
            {
                benchmark::DoNotOptimize(transform);
                transform->SetPosition(transform->GetPosition() + step);
            }
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    }
    BENCHMARK(BM_NativeUpdateLoop)->Unit(benchmark::kMicrosecond);

    void RunManagedUpdates(benchmark::State& state, const char* scriptClass)
    {
        Movers movers(scriptClass);
        for (auto _ : state)
            GetBehaviourManager().Update();
        state.SetItemsProcessed(state.iterations() * kBehaviourCount);
        if (movers.transforms.front()->GetPosition().x <= 0.0f)
            state.SkipWithError("the behaviours did not move their transforms");
    }

    void BM_ManagedUpdateLoop_KeptTransform(benchmark::State& state)
    {
        RunManagedUpdates(state, "PositionMover");
    }
    BENCHMARK(BM_ManagedUpdateLoop_KeptTransform)->Unit(benchmark::kMicrosecond);

    void BM_ManagedUpdateLoop_TransformAskedEachFrame(benchmark::State& state)
    {
        RunManagedUpdates(state, "PositionMoverAsking");
    }
    BENCHMARK(BM_ManagedUpdateLoop_TransformAskedEachFrame)->Unit(benchmark::kMicrosecond);

    constexpr int32_t kWriteRange = 1 << 16;
    constexpr int kWriterThreads = 4;

    // Thread 0 makes the block before the threads meet at the loop and frees it after.
    Kolvi::Collections::NativeArray<int32_t> g_WrittenArray;
    std::unique_ptr<int32_t[]> g_WrittenBlock;

    void BM_NativeArrayElementWrites(benchmark::State& state)
    {
        using Kolvi::Collections::Allocator;
        using Kolvi::Collections::NativeArray;
        using Kolvi::Collections::NativeArrayInit;
        if (state.thread_index() == 0)
        {
            Setup();
            RegisterUnsafeUtilityBindings();
            RegisterAllInternalCalls();
            g_WrittenArray = NativeArray<int32_t>::New(kWriteRange * state.threads(), Allocator::Persistent,
                                                       NativeArrayInit::Uninitialized);
        }
        const int32_t begin = int32_t(state.thread_index()) * kWriteRange;
        for (auto _ : state)
        {
            NativeArray<int32_t> array = g_WrittenArray;
            for (int32_t i = begin; i < begin + kWriteRange; ++i)
                array.set_Item(i, i * 7);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kWriteRange);
        if (state.thread_index() == 0)
            g_WrittenArray.Dispose();
    }
    BENCHMARK(BM_NativeArrayElementWrites)->Threads(kWriterThreads)->UseRealTime()->Unit(benchmark::kMicrosecond);

    void BM_PlainBlockWrites(benchmark::State& state)
    {
        if (state.thread_index() == 0)
            g_WrittenBlock = std::make_unique<int32_t[]>(size_t(kWriteRange) * size_t(state.threads()));
        const int32_t begin = int32_t(state.thread_index()) * kWriteRange;
        for (auto _ : state)
        {
            int32_t* block = g_WrittenBlock.get();
            benchmark::DoNotOptimize(block);
            for (int32_t i = begin; i < begin + kWriteRange; ++i)
                block[i] = i * 7;
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kWriteRange);
        if (state.thread_index() == 0)
            g_WrittenBlock.reset();
    }
    BENCHMARK(BM_PlainBlockWrites)->Threads(kWriterThreads)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
