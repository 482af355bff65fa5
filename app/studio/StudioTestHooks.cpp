/*
 * Environment variables become a table of flags on first use, which the query indexes by hook and
 * the log function walks in table order.
 */
#include "StudioTestHooks.h"

#include "StudioLog.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace studio
{
    namespace
    {
        struct HookVariable
        {
            const char* variable;
            const char* logged;
        };
        // Indexed by the StudioTestHook value, so rows must keep the enum's order.
        constexpr HookVariable kHooks[] = {
            {"KOLVI_STUDIO_FAIL_READBACKS", "canvas read-backs fail"},
            {"KOLVI_STUDIO_COUNT_TEXTURES", "live textures counted"},
        };
        // A third row stops the build until this names the new last hook.
        static_assert(std::size(kHooks) == size_t(StudioTestHook::CountTextures) + 1);

        bool Read(StudioTestHook hook)
        {
            const char* value = std::getenv(kHooks[size_t(hook)].variable);
            // Only the exact text "1" turns a hook on; unset, empty or "true" leaves it off.
            return value != nullptr && std::strcmp(value, "1") == 0;
        }

        struct Hooks
        {
            // Same order as kHooks; an entry left out here would be false.
            bool on[std::size(kHooks)] = {Read(StudioTestHook::FailReadbacks), Read(StudioTestHook::CountTextures)};
        };

        const Hooks& TheHooks()
        {
            static const Hooks hooks;
            return hooks;
        }
    } // namespace

    bool TestHookOn(StudioTestHook hook)
    {
        return TheHooks().on[size_t(hook)];
    }

    void LogTestHooks()
    {
        for (size_t i = 0; i < std::size(kHooks); ++i)
            if (TheHooks().on[i])
                Log(std::string("[Studio] test hook on: ") + kHooks[i].logged);
    }
} // namespace studio
