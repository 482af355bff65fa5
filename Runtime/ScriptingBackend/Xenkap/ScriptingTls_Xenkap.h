#pragma once
// The managed runtime keeps the engine's TLS table for its class library's TLS provider, which
// fetches it from there. The table outlives the runtime; installing it again replaces the
// pointer. Thread: main thread, during the modules' initialisation.

void ScriptingInstallTlsInterface(const void* table);
// Null until a table is installed.
const void* ScriptingGetTlsInterface();
