/*
 * Routes errors and notes to two separate, replaceable function pointers held in plain globals,
 * with no lock; while one is null, its messages go to a standard stream instead.
 */
#include "input/Utilities/InputLog.h"

#include <cstdio>

namespace KolviEngine::InputSystem::InputLog
{
    namespace
    {
        Sink g_Sink = nullptr;
        Sink g_InfoSink = nullptr;
    } // namespace

    Sink SetSink(Sink sink)
    {
        // Returned so a caller can put it back later; passing null brings back standard error.
        Sink previous = g_Sink;
        g_Sink = sink;
        return previous;
    }

    void Error(const std::string& message)
    {
        if (g_Sink != nullptr)
            g_Sink(message);
        else
            std::fprintf(stderr, "%s\n", message.c_str());
    }

    Sink SetInfoSink(Sink sink)
    {
        Sink previous = g_InfoSink;
        g_InfoSink = sink;
        return previous;
    }

    void Info(const std::string& message)
    {
        if (g_InfoSink != nullptr)
            g_InfoSink(message);
        else
            std::fprintf(stdout, "%s\n", message.c_str());
    }
} // namespace KolviEngine::InputSystem::InputLog
