#pragma once
// Operations built on the transfer back ends: an object's serialized state to and from a
// byte array, copying the state between two objects of one class, collecting the objects
// an object references, and the (cached) type tree of an object's current layout. They
// log their failures and never throw.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <set>
#include <vector>

class Object;
class TypeTree;

void WriteObjectToVector(Object& object, std::vector<uint8_t>& out, uint32_t flags = 0);
void ReadObjectFromVector(Object& object, const std::vector<uint8_t>& bytes, uint32_t flags = 0);
// Logs "Source and Destination Types do not match" and copies nothing for different classes.
void CopyObjectData(Object& source, Object& destination);
// The object's instance ID and, transitively, every object reachable through strong references.
void CollectObjectReferences(Object& object, std::set<int32_t>& out);

// The tree of the object's current layout, shared from the process-wide TypeTreeCache keyed
// by class and transfer flags, and script class for script-backed objects (any thread).
// False for a null object (the tree is then empty) and for a script-backed object whose
// script cannot provide its layout (the tree holds what was built; nothing is cached).
bool BuildObjectTypeTree(Object* object, uint32_t flags, TypeTree& outTree);
// Caches `tree` as the layout of a managed class alone. False for a null class or when the
// class's entry for these flags exists (it stays).
bool RegisterManagedClassTypeTree(ScriptingClassPtr klass, uint32_t flags, const TypeTree& tree);
// Drops every cached tree (the managed-class cache event and shutdown).
void ClearTypeTreeCache();
