#pragma once
// The native side of the managed notification holders' finalizers: each hands back the
// address of a record the engine allocated (label Default) and this side frees it.
// A zero address frees nothing.
// Thread: the collector's finalizer thread; a record belongs to exactly one holder.

namespace iphone
{
    // Adds the internal calls' registrar (before the managed runtime starts).
    void InstallNotificationScriptBindings();
    // Registers the internal calls now (what the registrar does at start-up).
    void RegisterNotificationInternalCalls();
} // namespace iphone
