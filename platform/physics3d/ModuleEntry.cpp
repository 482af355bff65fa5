// The module's entry point (built into kolvi-physics3d.so with the layer, not into the player).
#include "platform/physics3d/Module.h"

namespace p3
{
    ModuleFunctions ModuleFunctions::fromLayer()
    {
        ModuleFunctions table;
// The cast to the listed signature picks one overload of the method, and the build stops when the
// list and the class disagree.
#define KOLVI_P3_METHOD(id, Ret, Class, name, params, cv, ...)                                                         \
    table.id = &MethodThunk<static_cast<Ret(Class::*) params cv>(&Class::name)>::call;
#define KOLVI_P3_FUNCTION(id, Ret, name, params, ...) table.id = &::p3::name;
#define KOLVI_P3_FUNCTION_WITH_ERROR KOLVI_P3_FUNCTION
#include "platform/physics3d/ModuleFunctions.inc"
#undef KOLVI_P3_FUNCTION_WITH_ERROR
#undef KOLVI_P3_FUNCTION
#undef KOLVI_P3_METHOD
        return table;
    }
} // namespace p3

extern "C" __attribute__((visibility("default"))) const p3::ModuleFunctions* kolvi_physics3d_functions(size_t* size)
{
    // Filled once, at the first call; the language makes that first filling wait for one thread.
    // The pointer handed out stays good while the module is mapped.
    static const p3::ModuleFunctions table = p3::ModuleFunctions::fromLayer();
    *size = sizeof(table);
    return &table;
}
