#pragma once
// The internal calls of the managed font engine (KolviEngine.TextCore.LowLevel.FontEngine),
// registered by the TextCore module at start-up. Thread: main thread.

namespace TextCore
{
    void RegisterFontEngineInternalCalls();
} // namespace TextCore
