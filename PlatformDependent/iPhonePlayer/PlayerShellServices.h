#pragma once
// The shell's answers to the engine (ShellServices), from the platform queries, the
// application identity, capture authorisation, input and the movie player. Installed once
// by iphone::InitializeRuntime and kept for the process.

class ShellServices;

namespace iphone
{
    // The shell's implementation (tests install it for a scope with ScopedService).
    ShellServices& GetPlayerShellServices();
    void InstallShellServices();
} // namespace iphone
