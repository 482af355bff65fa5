#pragma once
// Methods of script classes found by name for calls that do not go through the
// fixed message table (SendMessage, BroadcastMessage). The first question for a
// (class, name) pair searches the class and its bases; the answer, a missing
// method included, is kept until the managed classes are cleared. Names are not
// stored: two names of one class with the same 32-bit hash share one answer.
//
// Main thread; no lock. The cache is created by its start-up node, which also
// hooks Clear into GlobalCallbacks::clearManagedClassCaches.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

namespace LazyScriptCache
{
    // The instance method `name` of the class or a base (any parameter count), or
    // null. Null class or name: null, nothing cached.
    ScriptingMethodPtr FindMethod(ScriptingClassPtr klass, const char* name);
    // Frees the map's storage; later lookups search again.
    void Clear();

    // Number of class searches done so far (tests check that answers are reused).
    size_t GetSearchCount();
    // Creates the cache and hooks Clear (what the start-up node does). Idempotent.
    void Initialize();
    void Cleanup();
} // namespace LazyScriptCache
