#pragma once
// Answers three engine rules declared on managed component classes by
// attributes of the core module, caching each answer per class:
// DisallowMultipleComponent (the most basic class in the chain carrying it),
// RequireComponent (required classes of the class, then of its bases, in
// m_Type0..2 order) and DefaultExecutionOrder (m_Order of the nearest carrier;
// 0 without one). Each search honours the attribute's declared usage: an
// attribute whose AttributeUsage says Inherited = false is only found on the
// class that carries it. Missing classes or fields give the default answers.
//
// Main thread; ClearCaches must run before managed classes become invalid
// (the script manager's clear pass calls it).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <vector>

class ManagedAttributeManager
{
  public:
    struct AttributeUsage
    {
        bool allowMultiple = false;
        bool inherited = true;
        // Attribute-target bits (4 classes, 64 methods, ...); -1 for all.
        int32_t targets = -1;
    };

    // The engine-wide instance: Create allocates it and registers ClearCaches
    // with the engine's managed-class-cache callbacks (once, during the
    // engine's initialisation); Destroy frees it; Get returns it (null before
    // Create). The queries below are static and work without an instance.
    static void Create();
    static void Destroy();
    static ManagedAttributeManager* Get();

    // The declared usage of an attribute class (cached until ClearCaches).
    static AttributeUsage ResolveUsage(ScriptingClassPtr attributeClass);
    // The class on which a search from `klass` finds `attributeClass`: the class
    // itself, or for an inherited attribute its nearest base carrying it (below
    // System.Object and System.ValueType); null when none.
    static ScriptingClassPtr FindAttributeCarrier(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);

    static ScriptingClassPtr GetDisallowMultipleClass(ScriptingClassPtr klass);
    // On a cache hit the cached classes are appended to `list`; otherwise
    // `list` is emptied and receives the answer.
    static void GetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& list);
    static int32_t GetDefaultExecutionOrder(ScriptingClassPtr klass);
    static void ClearCaches();
};
