#pragma once
// The style's codec for the managed-field back ends (GUIStyleFieldCodec): a style field of a
// script class holds a managed style over a native GUIStyle, stored as GUIStyleTransfer.h
// lays it out; its engine references (the eight state backgrounds, then the font) go through
// the remapper in that order. The module installs it when it initialises.
//
// Threading: any thread; it keeps no state.

class GUIStyleClassService;
class GUIStyleFieldCodec;

GUIStyleFieldCodec& GetIMGUIStyleFieldCodec();
// The module's managed style class for the traits tables (GUIStyleClassService).
GUIStyleClassService& GetIMGUIStyleClassService();
