#pragma once
// The internal calls behind the managed KolviEngine.Transform and
// KolviEngine.RectTransform: values in local and world space (vectors, rotations and
// matrices written through the caller's result pointer), space conversions, turns, the
// parent and children, paths and the changed flag; the rect transform's rectangle and
// its five layout values.
//
// GetChild(index) raises the engine's managed exception "Transform child out of bounds"
// for an index below 0 or not below the child count; SetParent(parent,
// worldPositionStays) keeps the world values when worldPositionStays is set and the
// local values otherwise, and a null or destroyed parent makes the transform a root;
// SetSiblingIndex(index) and SetAsFirstSibling() (index 0) always notify; IsChildOf(null)
// raises ArgumentNullException "parent". A wrapper without a live transform raises a
// null-reference exception.
//
// RegisterTransformModule adds RegisterTransformBindings to the internal-call
// registrars; calling it registers the calls at once (tests).
// Thread: main thread.

void RegisterTransformBindings();
