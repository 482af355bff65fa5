// The internal-call table. It is a function-local static behind a mutex, so
// registrations made before the runtime starts are kept.
#include "Records.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/string.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace xk
{
    namespace
    {
        // Looked up by the caller's text as it stands: a registration that replaces an
        // earlier one (a third of the engine's do) and every search copy no name.
        struct NameHash
        {
            using is_transparent = void;
            size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
        };
        // Room for the engine's own table, so its registrations at start do not rehash it.
        constexpr size_t kExpectedCalls = 1536;
        struct ICallTable
        {
            ICallTable() { map.reserve(kExpectedCalls); }
            std::mutex mutex;
            std::unordered_map<std::string, InternalCallFound, NameHash, std::equal_to<>> map;
        };
        ICallTable& Table()
        {
            static auto* t = new ICallTable();
            return *t;
        }

        // Written only by static initialisation, before any thread starts.
        const InternalCallDecl* gDeclared = nullptr;
    } // namespace

    void AddInternalCall(const char* name, const void* function, const char* signature)
    {
        if (!name)
            return;
        ICallTable& t = Table();
        const std::string_view key(name);
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.map.find(key);
        if (it != t.map.end())
            it->second = InternalCallFound{function, signature};
        else
            t.map.emplace(std::string(key), InternalCallFound{function, signature});
    }

    InternalCallFound FindInternalCall(const char* name)
    {
        if (!name)
            return {};
        ICallTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.map.find(std::string_view(name));
        if (it != t.map.end())
            return it->second;
        const char* paren = std::strchr(name, '(');
        if (!paren)
            return {};
        it = t.map.find(std::string_view(name, size_t(paren - name)));
        return it != t.map.end() ? it->second : InternalCallFound{};
    }

    const void* ResolveInternalCall(const char* name)
    {
        return FindInternalCall(name).function;
    }

    void ThrowMissingInternalCall(const char* name)
    {
        Raise(New<System::MissingMethodException>(NewStringUtf8(name)).get());
    }

    InternalCallDecl::InternalCallDecl(const char* name, const char* signature)
        : m_Name(name), m_Signature(signature), m_Next(gDeclared)
    {
        gDeclared = this;
    }

    const void* InternalCallDecl::Resolve()
    {
        InternalCallFound found = FindInternalCall(m_Name);
        if (!found.function)
            ThrowMissingInternalCall(m_Name);
        if (found.signature && std::strcmp(found.signature, m_Signature) != 0)
        {
            std::string what = std::string(m_Name) + ": declared " + m_Signature + ", registered " + found.signature;
            ThrowMissingInternalCall(what.c_str());
        }
        m_Function.store(found.function, std::memory_order_release);
        return found.function;
    }

    const InternalCallDecl* FirstDeclaredInternalCall()
    {
        return gDeclared;
    }
} // namespace xk
