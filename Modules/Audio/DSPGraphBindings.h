#pragma once
// The DSP graph's internal calls (KolviEngine.Experimental.Audio.DSPGraph and
// DSPCommandBlock) and the output job that plays a graph into the kit's final mix.
#include "Modules/DSPGraph/DSPGraph.h"

// Adds an output job mixing the graph into the device output; its handle.
DSPHandle AttachDSPGraphToDefaultOutput(DSPHandle graph);
void RegisterDSPGraphBindings();
