/*
 * Keeps one pair of pointers per thread and lets a caller set it aside as a heap copy, which is
 * what allows saves to nest.
 */
#include "Runtime/Scripting/ThreadScriptContext.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    thread_local ThreadScriptContext t_ScriptContext;
} // namespace

ThreadScriptContext GetThreadScriptContext()
{
    return t_ScriptContext;
}

void SetThreadScriptContext(const ThreadScriptContext& context)
{
    t_ScriptContext = context;
}

void* SaveAndClearThreadScriptContext()
{
    // A context with only one of its two values set still counts as filled and is saved.
    if (t_ScriptContext.first == nullptr && t_ScriptContext.second == nullptr)
        return nullptr;
    ThreadScriptContext* saved = KOLVI_NEW(ThreadScriptContext, kMemScripting)(t_ScriptContext);
    t_ScriptContext = ThreadScriptContext();
    return saved;
}

void RestoreThreadScriptContext(void* saved)
{
    if (saved == nullptr)
        return;
    // Restoring frees the copy, so a saved pointer serves for one restore only.
    ThreadScriptContext* context = static_cast<ThreadScriptContext*>(saved);
    t_ScriptContext = *context;
    KOLVI_DELETE(context, kMemScripting);
}
