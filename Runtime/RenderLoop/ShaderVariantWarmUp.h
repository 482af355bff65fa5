#pragma once
// The warm-up of shader variants (ShaderVariantCollection::WarmUp, WarmupAllLoadedShaders):
// every listed variant's passes applied and one invisible triangle drawn with each (an
// instanced variant once per instancing batch size), in one device frame, so that the device
// makes their programs and states before a frame needs them.
// Threading: main thread; the draws go to the current device.

class ShaderWarmUpService;

namespace ShaderVariantWarmUp
{
    // The render loop's implementation of ShaderWarmUpService: the player's start installs it.
    ShaderWarmUpService& GetService();
} // namespace ShaderVariantWarmUp
