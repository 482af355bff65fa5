#pragma once
// Answers three engine rules declared on managed component classes by
// attributes of the core module, caching each answer per class:
// DisallowMultipleComponent (the most basic class in the chain carrying it),
// RequireComponent (required classes of the class, then of its bases, in
// m_Type0..2 order) and DefaultExecutionOrder (m_Order of the nearest carrier;
// 0 without one). Missing classes or fields give the default answers.
//
// Main thread; ClearCaches must run before managed classes become invalid
// (the script manager's clear pass calls it).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <vector>

namespace ManagedAttributeManager
{
ScriptingClassPtr GetDisallowMultipleClass(ScriptingClassPtr klass);
void GetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& list);
int32_t GetDefaultExecutionOrder(ScriptingClassPtr klass);
void ClearCaches();
} // namespace ManagedAttributeManager
