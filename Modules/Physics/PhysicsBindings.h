#pragma once
// The internal calls of the managed physics classes (KolviEngine.Rigidbody, Collider,
// Physics and PhysicsScene). A null or destroyed component raises NullReferenceException
// before any work; every other value goes to the component or query, which check it.
// Main thread.

void RegisterPhysicsBindings();
