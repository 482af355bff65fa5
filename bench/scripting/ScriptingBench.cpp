// Cost of one native-to-managed call through ScriptingInvocation against a
// direct C++ virtual call doing the same work. The reference is kept a real
// indirect call: the compiler may neither inline it nor guess its target.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    // Measures three kinds of call that each add 1 and 2: a C++ virtual call, a managed static
    // method and a managed virtual one. The two managed benchmarks get their class from Setup,
    // which starts the scripting runtime once, and look the method up before timing begins. Their
    // loops therefore cover building the invocation, adding two arguments and invoking, but not
    // start-up or lookup.
    struct Adder
    {
        virtual ~Adder() = default;
        virtual int Add(int a, int b) = 0;
    };
    struct PlainAdder : Adder
    {
        [[gnu::noinline]] int Add(int a, int b) override { return a + b; }
    };

    // The function-local static runs the lambda on the first call and keeps the class for later
    // ones, so the runtime starts once however many benchmarks ask. Classes are registered before
    // the manager is produced, and the assemblies are set before it awakes and the class is looked
    // up in them.
    ScriptingClassPtr Setup()
    {
        static ScriptingClassPtr s_Class = []
        {
            RegisterObjectModelClasses();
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
            return LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "CallsMissing");
        }();
        return s_Class;
    }

    __attribute__((optimize("no-devirtualize", "no-devirtualize-speculatively"))) void
    BM_DirectVirtualCall(benchmark::State& state)
    {
        PlainAdder plain;
        Adder* adder = &plain;
        int a = 1, b = 2;
        for (auto _ : state)
        {
            // Passing the pointer through DoNotOptimize makes the compiler assume it may have
            // changed, so the object's type can't be carried over from the declaration above.
            benchmark::DoNotOptimize(adder);
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
            int r = adder->Add(a, b);
            benchmark::DoNotOptimize(r);
        }
    }
    BENCHMARK(BM_DirectVirtualCall);

    void BM_ScriptingInvocationStatic(benchmark::State& state)
    {
        ScriptingMethodPtr add = ScriptingClassFindMethodByName(Setup(), "Add");
        for (auto _ : state)
        {
            // Arguments are appended to the invocation, so each turn starts from a fresh one, and
            // its construction is part of the measured time.
            ScriptingInvocation invocation(add);
            invocation.Arguments().AddInt(1);
            invocation.Arguments().AddInt(2);
            ScriptingExceptionPtr exception = nullptr;
            int r = invocation.InvokeReturningInt(&exception);
            benchmark::DoNotOptimize(r);
        }
    }
    BENCHMARK(BM_ScriptingInvocationStatic);

    void BM_ScriptingInvocationVirtual(benchmark::State& state)
    {
        ScriptingClassPtr klass = Setup();
        ScriptingObjectPtr object = ScriptingObjectNew(klass);
        ScriptingGCHandle keep;
        // The strong handle keeps the managed object from being collected while the loop calls it;
        // it is released after the last call.
        keep.AcquireStrong(object);
        ScriptingMethodPtr add = ScriptingClassFindMethodByName(klass, "VirtualAdd");
        for (auto _ : state)
        {
            ScriptingInvocation invocation(object, add);
            invocation.Arguments().AddInt(1);
            invocation.Arguments().AddInt(2);
            ScriptingExceptionPtr exception = nullptr;
            int r = invocation.InvokeReturningInt(&exception);
            benchmark::DoNotOptimize(r);
        }
        keep.ReleaseAndClear();
    }
    BENCHMARK(BM_ScriptingInvocationVirtual);
} // namespace
