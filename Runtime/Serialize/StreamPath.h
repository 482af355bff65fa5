#pragma once
// Where the out-of-file data of an object (StreamingInfo) is read from.

#include "Runtime/Core/Containers/String.h"

// The file a stored stream path names, for reading its data: a relative path resolves inside
// the folder relative paths resolve against (the bundle's data folder in the player), a
// mounted archive's path stays in the archive. The path comes from the stored file as it
// stands, so nothing it says may lead out of that folder: an absolute or home path, a ".."
// segment and a link that ends outside are refused. Returns what is wrong with the path
// (for the stream's error), or null with outPath set to the file to open.
const char* ResolveStreamPath(const char* stored, core::string& outPath);

// The same rule for a path below another folder (an application folder's own files named by
// a script or a stored string): `stored` is taken relative to `folder`, and an absolute or
// home path, a ".." segment and a link that ends outside `folder` are refused with the same
// reasons. Returns the reason, or null with outPath set to the file to open.
const char* ResolvePathBelowFolder(const char* stored, const core::string& folder, core::string& outPath);
