// The player's side of the layer: each call of the layer goes through the module's table,
// which the first call opens (Module.h). Built into the player instead of the layer.
#include "platform/physics3d/Module.h"

#include "platform/locallib/LocalLibrary.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace p3
{
    namespace
    {
        const char kModuleWhat[] = "the 3D physics module";

        void LogModuleFailure(const std::string& error)
        {
            std::fprintf(stderr, "physics3d: %s\n", error.c_str());
        }

        // The player's folder and the module's name; the bare name when the program's path is
        // unknown (the loader's search then decides).
        std::string ModuleFile()
        {
            char program[PATH_MAX];
            const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
            if (length <= 0)
                return kModuleFileName;
            const std::string path(program, size_t(length));
            return path.substr(0, path.rfind('/') + 1) + kModuleFileName;
        }

        bool OpenModule(const char* file, const ModuleFunctions*& table, std::string& error)
        {
            void* handle = locallib::OpenLocalLibrary(file, error);
            if (handle == nullptr)
                return false;
            using Entry = decltype(&kolvi_physics3d_functions);
            const auto entry = reinterpret_cast<Entry>(
                locallib::LocalLibraryFunction(handle, file, "kolvi_physics3d_functions", error));
            if (entry == nullptr)
                return false;
            size_t size = 0;
            const ModuleFunctions* functions = entry(&size);
            if (functions == nullptr || size != sizeof(ModuleFunctions))
            {
                error = std::string(file) + " was built for another player (a table of " + std::to_string(size) +
                        " bytes, this player's has " + std::to_string(sizeof(ModuleFunctions)) + ")";
                return false;
            }
            table = functions;
            return true;
        }

        struct LoadedModule
        {
            locallib::LoadedLibrary<const ModuleFunctions*> library{"physics3d", &LogModuleFailure};
            std::string file = ModuleFile();
        };

        // Never destroyed: a physics call during the program's exit (a scene let go by a static
        // owner) still finds the outcome of the load.
        LoadedModule& Loaded()
        {
            static LoadedModule* s_Loaded = new LoadedModule();
            return *s_Loaded;
        }

        // Set once the module's table is there: the calls after the first read only this.
        std::atomic<const ModuleFunctions*> g_Functions{nullptr};

        // Opens the module at the first call; every call answers that outcome, with the reason
        // (logged once) when it could not be loaded.
        bool LoadModule(std::string& error)
        {
            LoadedModule& loaded = Loaded();
            return loaded.library.Load(loaded.file.c_str(), kModuleWhat, &OpenModule, error);
        }

        // Null when the module could not be loaded.
        const ModuleFunctions* LoadFunctions()
        {
            std::string error;
            if (!LoadModule(error))
                return nullptr;
            const LoadedModule& loaded = Loaded();
            const ModuleFunctions* functions = loaded.library.Get(kModuleWhat);
            g_Functions.store(functions, std::memory_order_release);
            return functions;
        }

        const ModuleFunctions* Functions()
        {
            const ModuleFunctions* functions = g_Functions.load(std::memory_order_acquire);
            return functions != nullptr ? functions : LoadFunctions();
        }

        // The reason a call that reports one failed without the module.
        std::string LoadError()
        {
            std::string error;
            LoadModule(error);
            return error;
        }
    } // namespace

    // Without the module a call answers what the layer answers for a refusal: false, none,
    // zeros, nothing done.
#define KOLVI_P3_METHOD(id, Ret, Class, name, params, cv, ...)                                                         \
    Ret Class::name params cv                                                                                          \
    {                                                                                                                  \
        if (const ModuleFunctions* functions = Functions())                                                            \
            return functions->id(this __VA_OPT__(, ) __VA_ARGS__);                                                     \
        return Ret();                                                                                                  \
    }
#define KOLVI_P3_FUNCTION(id, Ret, name, params, ...)                                                                  \
    Ret name params                                                                                                    \
    {                                                                                                                  \
        if (const ModuleFunctions* functions = Functions())                                                            \
            return functions->id(__VA_ARGS__);                                                                         \
        return Ret();                                                                                                  \
    }
#define KOLVI_P3_FUNCTION_WITH_ERROR(id, Ret, name, params, ...)                                                       \
    Ret name params                                                                                                    \
    {                                                                                                                  \
        if (const ModuleFunctions* functions = Functions())                                                            \
            return functions->id(__VA_ARGS__);                                                                         \
        error = LoadError();                                                                                           \
        return Ret();                                                                                                  \
    }
#include "platform/physics3d/ModuleFunctions.inc"
#undef KOLVI_P3_FUNCTION_WITH_ERROR
#undef KOLVI_P3_FUNCTION
#undef KOLVI_P3_METHOD
} // namespace p3
