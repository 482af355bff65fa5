#pragma once
// The layer as a module of its own: "kolvi-physics3d.so", beside the player, carries the
// layer and the kit's three libraries, and the player calls the layer through the table the
// module hands out (ModuleFunctions.inc lists every call). The player opens the module at its
// first physics call, so a start that touches no physics maps none of the kit's libraries, and
// a module that is missing or does not load is one logged error at that use: every physics call
// then fails as the layer's own refusals do (no actor, no shape, no hit), never a failed start.
//
// The tests, the benchmarks and the other programs link the layer itself and never see this.
//
// Threads: the first call opens the module once for the process, from whichever thread it is.
#include "platform/physics3d/Scene.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace p3
{
    // A member function as a plain function taking its object first.
    template <auto Method> struct MethodThunk;
    template <class C, class R, class... A, R (C::*Method)(A...)> struct MethodThunk<Method>
    {
        static R call(C* self, A... args) { return (self->*Method)(std::forward<A>(args)...); }
    };
    template <class C, class R, class... A, R (C::*Method)(A...) const> struct MethodThunk<Method>
    {
        static R call(const C* self, A... args) { return (self->*Method)(std::forward<A>(args)...); }
    };

    struct ModuleFunctions
    {
#define KOLVI_P3_METHOD(id, Ret, Class, name, params, cv, ...)                                                         \
    decltype(&MethodThunk<static_cast<Ret(Class::*) params cv>(&Class::name)>::call) id = nullptr;
#define KOLVI_P3_FUNCTION(id, Ret, name, params, ...) Ret(*id) params = nullptr;
#define KOLVI_P3_FUNCTION_WITH_ERROR KOLVI_P3_FUNCTION
#include "platform/physics3d/ModuleFunctions.inc"
#undef KOLVI_P3_FUNCTION_WITH_ERROR
#undef KOLVI_P3_FUNCTION
#undef KOLVI_P3_METHOD

        // The table of the layer this binary links (the module's).
        static ModuleFunctions fromLayer();
    };

    // The module's file name, looked for in the player's folder.
    constexpr const char* kModuleFileName = "kolvi-physics3d.so";
} // namespace p3

// The module's one entry point: its table, and the table's size in bytes, which a player
// built from other sources would not share.
extern "C" const p3::ModuleFunctions* kolvi_physics3d_functions(size_t* size);
