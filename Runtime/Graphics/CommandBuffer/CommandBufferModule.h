#pragma once
// The command-buffer module: the internal calls of the managed CommandBuffer and of the
// camera's command-buffer attachment, and the device's command-buffer hook. Registered once
// with the renderer module; idempotent.

void RegisterCommandBufferModule();
// The internal calls alone (tests that run managed code without the module).
void RegisterCommandBufferInternalCalls();
