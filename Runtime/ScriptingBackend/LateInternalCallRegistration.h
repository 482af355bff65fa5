#pragma once
// The registration pass for internal-call registrars added after the runtime started (the
// script classes join the engine's registration then). The registrars run so far keep
// their calls: a call's final function is the one the last registrar naming it gave,
// whether the earlier registrars run again or not, so only the new ones run.

// Calls, in the order added, the registrars that no pass (this one or
// RegisterAllInternalCalls) has called yet.
void RegisterInternalCallsAddedSinceLastPass();
