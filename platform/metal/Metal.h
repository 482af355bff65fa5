#pragma once
// platform/metal: a layer of our own in place of the platform's GPU interface. It keeps
// buffers and textures in CPU memory, records what encoders are told and carries out on
// the CPU only what leaves bytes behind; it knows nothing of the engine.
//
// Roles implemented:
//   - reference-counted objects, strong references, autorelease pools, errors (Object.h)
//   - the values of the interface: formats, modes, actions, enumerations, regions (Types.h)
//   - descriptors of textures, samplers, depth-stencil and pipeline states, vertex and
//     stage-input layouts, render passes, heaps and compile options; class objects as the
//     framework bundle's `classNamed:` hands them out (Descriptors.h, Device.h)
//   - buffers with stable `contents`, textures with per-slice, per-level memory, views,
//     linear textures over buffers, memoryless and private storage, heaps with size and
//     alignment bookkeeping, fences (Resource.h)
//   - libraries from source through a scanner that finds entry points, refuses empty and
//     `#error` sources and reports patch types and stage-input attributes (Library.h)
//   - render, compute and depth-stencil pipeline states and sampler states (PipelineState.h)
//   - command queues, command buffers with completed handlers, status, GPU times and
//     drawable presentation, run in commit order on one GPU-timeline thread that tests
//     can pause (CommandBuffer.h)
//   - render, compute and blit encoders: every call logged with its arguments, draws and
//     dispatches recorded with the state they saw; clear load actions, multisample
//     resolves (sample 0), blit copies, buffer fills and mip generation carried out on
//     the CPU (Encoders.h, TextureOps.h)
//   - the device with configurable name, feature sets, sample counts and limits; the
//     system default device, off unless switched on (Device.h)
//   - protocol method queries (Device.h); validation errors for misuse (Validation.h)
// Not implemented here:
//   - rasterisation and shader execution: draws and dispatches leave no pixels
//   - compilation: sources are scanned, not compiled; no reflection beyond attributes
//   - pixel conversion between formats, sampling, blending, depth testing
//   - layers and drawables of the screen (platform/quartzcore)
//   - argument buffers, indirect command buffers, events, counters, capture scopes
#include "platform/metal/CommandBuffer.h"
#include "platform/metal/Descriptors.h"
#include "platform/metal/Device.h"
#include "platform/metal/Encoders.h"
#include "platform/metal/Library.h"
#include "platform/metal/Object.h"
#include "platform/metal/PipelineState.h"
#include "platform/metal/PixelFormats.h"
#include "platform/metal/Resource.h"
#include "platform/metal/Types.h"
#include "platform/metal/Validation.h"
