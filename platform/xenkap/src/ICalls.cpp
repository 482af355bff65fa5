// The internal-call table. It is a function-local static behind a mutex, so
// registrations made before the runtime starts are kept.
#include "Records.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/string.h"

#include <cstring>

namespace xk
{
    namespace
    {
        struct ICallTable
        {
            std::mutex mutex;
            std::unordered_map<std::string, const void*> map;
        };
        ICallTable& Table()
        {
            static auto* t = new ICallTable();
            return *t;
        }
    } // namespace

    void AddInternalCall(const char* name, const void* function)
    {
        if (!name)
            return;
        ICallTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.map[name] = function;
    }

    const void* ResolveInternalCall(const char* signature)
    {
        if (!signature)
            return nullptr;
        ICallTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.map.find(signature);
        if (it != t.map.end())
            return it->second;
        const char* paren = std::strchr(signature, '(');
        if (!paren)
            return nullptr;
        it = t.map.find(std::string(signature, paren));
        return it != t.map.end() ? it->second : nullptr;
    }

    void ThrowMissingInternalCall(const char* signature)
    {
        Raise(New<System::MissingMethodException>(NewStringUtf8(signature)).get());
    }
} // namespace xk
