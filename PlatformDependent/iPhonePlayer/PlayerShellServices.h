#pragma once
// The shell's answers to the engine (ShellServices), from the platform queries, the
// application identity, capture authorisation, input and the movie player. Installed once
// by iphone::InitializeRuntime and kept for the process.

namespace iphone
{
    void InstallShellServices();
} // namespace iphone
