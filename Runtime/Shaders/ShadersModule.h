#pragma once
// Start-up of the shader and material code: the property-name, keyword and tag registries
// and the default pass context (runtime initialise/cleanup callbacks, order 0), the
// property-sheet view the device layer reads parameters through, the keyword index the
// native shader plug-ins ask for, and the built-in time values each frame.
//
// RegisterShadersModule is called once by engine start-up before the runtime
// initialisers run; it is idempotent. Threading: main thread.

void RegisterShadersModule();

// Registers the Shader, Material and ScriptMapper classes (after the object model's). Idempotent.
void RegisterShaderClasses();

// Starts the registries at once (tests and tools that do not run the engine's start-up).
void InitializeShaderRegistries();
