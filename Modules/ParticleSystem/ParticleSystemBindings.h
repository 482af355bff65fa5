#pragma once
// The native side of the particle system's internal calls ("KolviEngine.ParticleSystem::…").
// Instance calls on a missing or destroyed system raise NullReferenceException.
// Main thread.

void RegisterParticleSystemBindings();
