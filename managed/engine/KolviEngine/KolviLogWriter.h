#pragma once
// KolviEngine.KolviLogWriter: the class library console's output once the engine is up
// (InstallAsConsoleOutput, run by ClassLibraryInitializer.Init). Everything written goes
// to the engine's console output as it stands: no line end added, no log entry, no stack
// trace. Null strings are dropped. Any thread.

#include "xk/io.h"

namespace KolviEngine
{
    using xk::Ref;

    class KolviLogWriter : public System::IO::TextWriter
    {
        XK_CLASS(KolviLogWriter, System::IO::TextWriter)
      public:
        static void InstallAsConsoleOutput();
        static void WriteText(Ref<System::String> s);
        static void WriteStringToKolviLogImpl(Ref<System::String> s);

        Ref<System::Text::Encoding> get_Encoding() override;
        void Write(char16_t value) override;
        void Write(Ref<System::String> s) override;
        void Write(Ref<xk::Array<char16_t>> buffer, int32_t index, int32_t count) override;
    };
} // namespace KolviEngine
