#pragma once
// The managed ComputeBuffer's native calls (ComputeBufferBindings.cpp).
#include <cstdint>

// Registers the internal calls and the deletion of script-held buffers before the device
// goes; once per process (RegisterComputeShaderClass calls it).
void RegisterComputeBufferBindings();
// The ID by which records and kernels name the buffer a managed wrapper holds; 0 for null or
// a pointer that is not a live script buffer.
uint32_t GetScriptComputeBufferID(void* pointer);
