// World matrices of 100,000 transforms in 1,000 trees (a root, 9 children,
// 90 grandchildren each) after every local position changed.
//   BM_SetEveryLocalPosition: the 100,000 setters alone.
//   BM_WorldMatricesPerTransform: every transform asks for its own matrix
//     (walks its ancestors).
//   BM_WorldMatricesBySlot: the hierarchy's per-slot matrix entry point for every
//     slot, in chain order.
//   BM_PlainArraysReference: the same trees as plain arrays, the same position
//     writes, one pass reusing each parent's matrix (the lower bound, no engine).
//   BM_ChangedThenMatrices: the changed set of a registered system, then the
//     matrices of the reported transforms.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    constexpr int kTrees = 1000;
    constexpr int kChildren = 9;
    constexpr int kGrandchildren = 10;

    struct Forest
    {
        std::vector<Transform*> all;
        std::vector<Transform*> roots;
        int32_t system = -1;

        Forest()
        {
            RegisterTransformModule();
            all.reserve(kTrees * (1 + kChildren + kChildren * kGrandchildren));
            for (int t = 0; t < kTrees; ++t)
            {
                Transform* root = Make(nullptr);
                roots.push_back(root);
                for (int c = 0; c < kChildren; ++c)
                {
                    Transform* child = Make(root);
                    for (int g = 0; g < kGrandchildren; ++g)
                        Make(child);
                }
            }
            TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
            system = dispatch->RegisterSystem("bench.position", TransformChangeKindBit(kChangePosition));
            for (Transform* t : all)
            {
                TransformAccess a = t->GetTransformAccess();
                dispatch->SetSystemInterested(*a.hierarchy, a.index, system, true);
            }
        }

        Transform* Make(Transform* parent)
        {
            GameObject* go = GameObjectUtility::CreateGameObject("T", "Transform", nullptr);
            Transform* t = go->QueryComponent<Transform>();
            if (parent != nullptr)
                t->SetParent(parent, Transform::kLocalPositionStays);
            t->SetLocalRotation(Quaternionf(0.0f, 0.2588190f, 0.0f, 0.9659258f));
            t->SetLocalScale(Vector3f(1.01f, 0.99f, 1.0f));
            all.push_back(t);
            return t;
        }

        void MoveAll(int iteration)
        {
            float offset = float(iteration & 15) * 0.125f;
            for (size_t i = 0; i < all.size(); ++i)
                all[i]->SetLocalPosition(Vector3f(offset + float(i & 7), 1.0f, -offset));
        }
    };

    Forest& GetForest()
    {
        static Forest s_Forest;
        return s_Forest;
    }

    // The setter cost alone, part of every figure below.
    void BM_SetEveryLocalPosition(benchmark::State& state)
    {
        Forest& forest = GetForest();
        int iteration = 0;
        for (auto _ : state)
            forest.MoveAll(++iteration);
        TransformChangeDispatch::Get()->AnyTransformChanged(uint64_t(1) << forest.system);
        state.SetItemsProcessed(state.iterations() * int64_t(forest.all.size()));
    }
    BENCHMARK(BM_SetEveryLocalPosition)->Unit(benchmark::kMillisecond);

    void BM_WorldMatricesPerTransform(benchmark::State& state)
    {
        Forest& forest = GetForest();
        std::vector<Matrix4x4f> out(forest.all.size());
        int iteration = 0;
        for (auto _ : state)
        {
            forest.MoveAll(++iteration);
            for (size_t i = 0; i < forest.all.size(); ++i)
                out[i] = forest.all[i]->GetLocalToWorldMatrix();
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * int64_t(forest.all.size()));
    }
    BENCHMARK(BM_WorldMatricesPerTransform)->Unit(benchmark::kMillisecond);

    // The project's per-hierarchy entry point: every slot's matrix from its hierarchy, in
    // chain order.
    void BM_WorldMatricesBySlot(benchmark::State& state)
    {
        Forest& forest = GetForest();
        std::vector<Matrix4x4f> out(forest.all.size());
        int iteration = 0;
        for (auto _ : state)
        {
            forest.MoveAll(++iteration);
            size_t written = 0;
            for (Transform* root : forest.roots)
            {
                const TransformHierarchy& h = *root->GetTransformAccess().hierarchy;
                int32_t s = 0;
                for (uint32_t k = 0; k < h.subtreeSizes[0]; ++k, s = h.nextInDepthOrder[s])
                    h.GetLocalToWorldMatrix(s, out[written++]);
            }
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * int64_t(forest.all.size()));
    }
    BENCHMARK(BM_WorldMatricesBySlot)->Unit(benchmark::kMillisecond);

    // The reference: the same trees as plain arrays (local TRS and parent index, parents
    // first), the same position writes, then one pass in which each matrix reuses its
    // parent's. No engine structure: the lower bound for the work.
    void BM_PlainArraysReference(benchmark::State& state)
    {
        Forest& forest = GetForest();
        std::vector<TransformTRS> local;
        std::vector<int32_t> parent;
        local.reserve(forest.all.size());
        parent.reserve(forest.all.size());
        for (Transform* root : forest.roots)
        {
            const TransformHierarchy& h = *root->GetTransformAccess().hierarchy;
            const int32_t base = int32_t(local.size());
            std::vector<int32_t> indexOfSlot(h.capacity, -1);
            int32_t s = 0;
            for (uint32_t k = 0; k < h.subtreeSizes[0]; ++k, s = h.nextInDepthOrder[s])
            {
                indexOfSlot[size_t(s)] = base + int32_t(k);
                local.push_back(h.localTRS[s]);
                const int32_t p = h.parentSlots[s];
                parent.push_back(p < 0 ? -1 : indexOfSlot[size_t(p)]);
            }
        }
        std::vector<Matrix4x4f> out(local.size());
        int iteration = 0;
        for (auto _ : state)
        {
            ++iteration;
            const float offset = float(iteration & 15) * 0.125f;
            for (size_t i = 0; i < local.size(); ++i)
                local[i].t = Vector3f(offset + float(i & 7), 1.0f, -offset);
            for (size_t i = 0; i < local.size(); ++i)
            {
                Matrix4x4f m;
                m.SetTRS(local[i].t, local[i].q, local[i].s);
                if (parent[i] < 0)
                    out[i] = m;
                else
                    Matrix4x4f::MultiplyAffine(out[size_t(parent[i])], m, out[i]);
            }
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * int64_t(local.size()));
    }
    BENCHMARK(BM_PlainArraysReference)->Unit(benchmark::kMillisecond);

    void BM_ChangedThenMatrices(benchmark::State& state)
    {
        Forest& forest = GetForest();
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        dynamic_array<TransformAccess> changed;
        std::vector<Matrix4x4f> out(forest.all.size());
        int iteration = 0;
        size_t reported = 0;
        for (auto _ : state)
        {
            forest.MoveAll(++iteration);
            reported = dispatch->GetChangedTransforms(forest.system, changed);
            for (size_t i = 0; i < reported; ++i)
                changed[i].hierarchy->GetLocalToWorldMatrix(int32_t(changed[i].index), out[i]);
            benchmark::DoNotOptimize(out.data());
        }
        state.counters["reported"] = double(reported);
        state.SetItemsProcessed(state.iterations() * int64_t(forest.all.size()));
    }
    BENCHMARK(BM_ChangedThenMatrices)->Unit(benchmark::kMillisecond);
} // namespace
