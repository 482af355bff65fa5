#pragma once
// The JSON serialization module, one of the statically linked modules (its record, flag
// and hooks are in the module list, StaticallyLinkedModules.cpp). Its registration adds
// the managed JSON utility's internal calls; when the engine initialises its modules it
// hooks the JSON back ends into the managed-field transfer (their traits tables are built
// whenever the script manager has loaded the managed assemblies; every managed class's
// serialization cache gets a JSON read and a JSON write command list).
//
// Main thread, at start-up and shutdown.

namespace JSONSerializeModule
{
    // Adds the internal-call registrar; once per process, later calls do nothing.
    void Register();
    // Runs once until Cleanup.
    void Initialize();
    void Cleanup();
} // namespace JSONSerializeModule

// Builds the traits tables of the JSON reader (back end 9) and writer (back end 8).
void BuildJSONTraitsCaches();
