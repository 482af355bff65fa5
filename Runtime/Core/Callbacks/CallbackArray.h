#pragma once
// Fixed-size lists of engine event callbacks.
//
// Each entry is {function, user data, with-user-data flag}; entries are kept
// packed from index 0 and called in registration order. A function registered
// with user data receives the user data first, then the event's arguments.
//
// Thread safety: an array belongs to one thread at a time (normally the main
// thread). Unregistering from inside a callback of the same array is safe: the
// entry is only cleared and the array is compacted once the outermost Invoke
// returns. Callbacks registered during an Invoke are called in that same pass.
//
// Failure: registering into a full array (kMaxCallback entries) logs
// "Callback registration failed. Increase kMaxCallback." and adds nothing.
//
// Storage: an array holds no entries until its first registration, then grows by
// doubling up to kMaxCallback. A start makes well over a hundred arrays and most of
// them never get an entry, so full tables made up front were some 400 KB of pages
// written with zeros; an array of static storage is now constant-initialized and its
// pages are not touched at all.

#include <cstdint>
#include <memory>

class CallbackArrayBase
{
  public:
    enum
    {
        kMaxCallback = 128
    };

    typedef void (*AnyFunction)();

    struct Entry
    {
        AnyFunction function;
        const void* userData;
        bool hasUserData;
    };

    // Number of used slots (entries cleared during an Invoke count until compaction).
    uint32_t GetCount() const { return m_Count; }
    // True when no live entry is registered.
    bool IsEmpty() const;
    bool IsInvoking() const { return m_InvokeDepth != 0; }
    // Drops every entry; while invoking, entries are cleared and compacted later.
    void Clear();

  protected:
    constexpr CallbackArrayBase() = default;
    // An array used after its static destruction (a registration or removal from
    // another static's destructor) behaves as an empty one.
    ~CallbackArrayBase();
    CallbackArrayBase(const CallbackArrayBase&) = delete;
    CallbackArrayBase& operator=(const CallbackArrayBase&) = delete;

    bool RegisterEntry(AnyFunction function, const void* userData, bool hasUserData);
    bool UnregisterEntry(AnyFunction function, const void* userData);
    bool ContainsEntry(AnyFunction function, const void* userData) const;
    void BeginInvoke() { ++m_InvokeDepth; }
    void EndInvoke();

    // Slots [m_Count, m_Capacity) hold cleared entries.
    std::unique_ptr<Entry[]> m_Entries;
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
    int m_InvokeDepth = 0;
    bool m_NeedsCompaction = false;
};

// Typed array for callbacks taking Args...; plain entries are void(Args...),
// user-data entries void(const void* userData, Args...).
template <typename... Args> class CallbackArrayT : public CallbackArrayBase
{
  public:
    typedef void (*FunctionType)(Args...);
    typedef void (*FunctionWithUserDataType)(const void* userData, Args...);

    constexpr CallbackArrayT() = default;

    // Plain function when given, else the user-data function with userData.
    bool Register(FunctionType function, FunctionWithUserDataType functionWithUserData = nullptr,
                  const void* userData = nullptr)
    {
        if (function != nullptr)
            return RegisterEntry(reinterpret_cast<AnyFunction>(function), nullptr, false);
        return RegisterEntry(reinterpret_cast<AnyFunction>(functionWithUserData), userData, true);
    }
    bool Register(FunctionWithUserDataType function, const void* userData)
    {
        return RegisterEntry(reinterpret_cast<AnyFunction>(function), userData, true);
    }

    // Removes the first entry with the same function and user data; false when none matched.
    bool Unregister(FunctionType function) { return UnregisterEntry(reinterpret_cast<AnyFunction>(function), nullptr); }
    bool Unregister(FunctionWithUserDataType function, const void* userData)
    {
        return UnregisterEntry(reinterpret_cast<AnyFunction>(function), userData);
    }

    // Registers a plain function for one scope and unregisters it however the scope is
    // left (an early return, a failed test assertion).
    class ScopedRegistration
    {
      public:
        ScopedRegistration(CallbackArrayT& array, FunctionType function) : m_Array(array), m_Function(function)
        {
            m_Array.Register(function);
        }
        ~ScopedRegistration() { m_Array.Unregister(m_Function); }
        ScopedRegistration(const ScopedRegistration&) = delete;
        ScopedRegistration& operator=(const ScopedRegistration&) = delete;

      private:
        CallbackArrayT& m_Array;
        FunctionType m_Function;
    };

    bool IsRegistered(FunctionType function) const
    {
        return ContainsEntry(reinterpret_cast<AnyFunction>(function), nullptr);
    }
    bool IsRegistered(FunctionWithUserDataType function, const void* userData) const
    {
        return ContainsEntry(reinterpret_cast<AnyFunction>(function), userData);
    }

    void Invoke(Args... args)
    {
        BeginInvoke();
        // The count is re-read each step so callbacks added meanwhile also run.
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            // A copy: a callback registering into this array may move its storage.
            const Entry entry = m_Entries[i];
            if (entry.function == nullptr)
                continue;
            if (entry.hasUserData)
                reinterpret_cast<FunctionWithUserDataType>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<FunctionType>(entry.function)(args...);
        }
        EndInvoke();
    }
};

typedef CallbackArrayT<> CallbackArray;
template <typename A> using CallbackArrayWithArg = CallbackArrayT<A>;
