// Managed runtime costs: allocation against the same object made with malloc, a full
// collection with a million live small objects, and invocation through the runtime
// against a direct C++ virtual call of the same method. The references do the same work:
// zeroed storage of the object's size with the object constructed in it (and freed, the
// part of the work the collector does later); a real indirect call the compiler may
// neither inline nor guess the target of.
#include "bench/support/BenchOnce.h"
#include "xk/array.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

namespace XkBench
{
    class Small : public System::Object
    {
        XK_CLASS(Small, System::Object)
      public:
        int32_t a = 0;
        int32_t b = 0;
        virtual int32_t Add(int32_t x, int32_t y) { return x + y + a; }
    };
} // namespace XkBench

XK_BEGIN_CLASS(XkBench::Small, "XenkapBench.dll", "XkBench", "Small", xk::TA_Public)
XK_FIELD(a, xk::FA_Public)
XK_FIELD(b, xk::FA_Public)
XK_CTOR()
XK_METHOD(Add, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()

namespace
{
    using namespace xk;

    void BM_ManagedAlloc(benchmark::State& state)
    {
        test::EnsureRuntime();
        for (auto _ : state)
            benchmark::DoNotOptimize(New<XkBench::Small>().raw());
    }
    BENCHMARK(BM_ManagedAlloc);

    // A plain C++ object with the managed one's layout: a vtable and the two fields.
    struct PlainSmall
    {
        virtual ~PlainSmall() = default;
        virtual int32_t Add(int32_t x, int32_t y) { return x + y + a; }
        int32_t a = 0;
        int32_t b = 0;
    };

    void BM_Malloc(benchmark::State& state)
    {
        static_assert(sizeof(PlainSmall) <= sizeof(XkBench::Small), "the reference fits the managed object");
        for (auto _ : state)
        {
            void* p = std::calloc(1, sizeof(XkBench::Small));
            PlainSmall* object = new (p) PlainSmall();
            benchmark::DoNotOptimize(object);
            object->~PlainSmall();
            std::free(p);
        }
    }
    BENCHMARK(BM_Malloc);

    void BM_FullCollection1MLive(benchmark::State& state)
    {
        test::EnsureRuntime();
        constexpr int32_t kCount = 1000000;
        Ref<Array<Ref<XkBench::Small>>> live = Array<Ref<XkBench::Small>>::New(kCount);
        for (int32_t i = 0; i < kCount; ++i)
            live->at_unchecked(i) = New<XkBench::Small>();
        uint32_t keep = xk_gchandle_new(live.raw(), false);
        for (auto _ : state)
            xk_gc_collect();
        state.counters["heapMB"] = double(xk_gc_get_heap_size()) / (1024.0 * 1024.0);
        xk_gchandle_free(keep);
    }
    BENCHMARK(BM_FullCollection1MLive)->Unit(benchmark::kMillisecond)->Iterations(kolvi::bench::Iterations(10));

    void BM_RuntimeInvoke(benchmark::State& state)
    {
        test::EnsureRuntime();
        Ref<XkBench::Small> obj = New<XkBench::Small>();
        MethodInfo* add = xk_class_find_method(ClassOf<XkBench::Small>(), "Add", 2, 0, nullptr);
        int32_t x = 1, y = 2;
        void* args[] = {&x, &y};
        void* exc = nullptr;
        for (auto _ : state)
            benchmark::DoNotOptimize(xk_runtime_invoke(add, obj.raw(), args, &exc));
    }
    BENCHMARK(BM_RuntimeInvoke);

    __attribute__((optimize("no-devirtualize", "no-devirtualize-speculatively"))) void
    BM_DirectVirtualCall(benchmark::State& state)
    {
        test::EnsureRuntime();
        Ref<XkBench::Small> obj = New<XkBench::Small>();
        XkBench::Small* p = obj.get();
        int32_t x = 1, y = 2;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(p->Add(x, y));
        }
    }
    BENCHMARK(BM_DirectVirtualCall);
} // namespace
