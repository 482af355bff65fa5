#pragma once
// The game objects' structure version: raised by every edit that can change what a walk of a
// hierarchy's active objects meets (components linked, unlinked or reordered, activity
// changed, transforms reparented, reordered, destroyed or read). A walk that saw a version
// need not be repeated while the version holds.
//
// Threading: any thread (objects are read on the loading thread too); relaxed, since a walk
// and the edits it depends on run on one thread.

#include <cstdint>

uint64_t GetHierarchyStructureVersion();
void NoteHierarchyStructureChange();
