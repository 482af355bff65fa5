#pragma once
// Instantiation: deep copies of objects.
//
// Cloning a game object (or one of its components) copies the game object,
// its components and every descendant game object with their components;
// references between the copied objects are remapped to the copies, other
// references keep pointing at the originals. Any other object is copied
// alone. The copies are written with the binary stream writer into memory
// blocks, read back into freshly produced objects, remapped, named after the
// original with "(Clone)" appended (the root only), and woken with
// AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad).
//
// The transform module builds the copies' hierarchy through CloneHierarchyService
// (Runtime/Core/Services/TransformServices.h): without it copied game objects are roots.
//
// Threading: main thread. Failure: null for a null original or a class that
// cannot be produced (nothing is left behind).

#include "Runtime/BaseClasses/ObjectFwd.h"

#include <vector>

struct Vector3f;
struct Quaternionf;

// Copy of `original` (for a component: the copy of that component within the
// copied game object).
Object* CloneObject(Object& original);
// As above, parented under `parent`; a persistent parent is refused with
// "Cannot instantiate objects with a parent which is persistent. New object
// will be created without a parent." and the copy stays a root.
Object* CloneObject(Object& original, GameObject* parent, bool worldPositionStays);
// As above, placed at position and rotation.
Object* InstantiateObject(Object& original, GameObject* parent, const Vector3f& position, const Quaternionf& rotation);
