#include "Runtime/Export/ExportBindings.h"

namespace
{
    // Runs before main, so the registrars are in place before the scripting runtime starts.
    const bool g_ExportBindingsAdded = (RegisterExportBindings(), true);
} // namespace
