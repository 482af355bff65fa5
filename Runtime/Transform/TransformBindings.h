#pragma once
// The internal calls behind the managed KolviEngine.Transform tree edits:
// GetChild(index) raises the engine's managed exception "Transform child out of
// bounds" for an index below 0 or not below the child count; SetParent(parent,
// worldPositionStays) keeps the world values when worldPositionStays is set and
// the local values otherwise; SetSiblingIndex(index) and SetAsFirstSibling() (index
// 0) always notify. A wrapper without a live transform raises a null-reference
// exception.
//
// RegisterTransformModule adds RegisterTransformBindings to the internal-call
// registrars; calling it registers the calls at once (tests).
// Thread: main thread.

void RegisterTransformBindings();
