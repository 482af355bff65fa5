#pragma once
// The command-buffer module: the internal calls of the managed CommandBuffer and the device's
// command-buffer hook. Registered once with the renderer module; idempotent. The cameras' and
// lights' attachment calls are with their other bindings.

class RenderingCommandBuffer;

void RegisterCommandBufferModule();
// The internal calls alone (tests that run managed code without the module).
void RegisterCommandBufferInternalCalls();
// The command buffer behind a managed wrapper's pointer; a released one (null) raises a null
// reference exception.
RenderingCommandBuffer& ScriptCommandBuffer(void* pointer);
