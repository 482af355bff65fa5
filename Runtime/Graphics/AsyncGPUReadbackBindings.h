#pragma once
// The native side of the managed asynchronous GPU read-back: requests of a texture's mip
// level, the queries on a request value (done, error, layers, data) and the managed
// completion callback. Registered with the scripting runtime's internal calls.
// Main thread.

void RegisterAsyncGPUReadbackBindings();
