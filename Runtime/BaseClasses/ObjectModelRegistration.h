#pragma once
// Explicit registration of the object model's classes (Object, NamedObject,
// GameObject, Component, Behaviour, the manager bases and settings, the
// delayed-call manager) and of the pseudo value types "int", "bool" and
// "float". Idempotent; the engine's start-up calls it before loading, tests
// call it in their set-up. Also fills the manager context's slot classes.
void RegisterObjectModelClasses();
