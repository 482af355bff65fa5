#pragma once
// Path-name text helpers. Paths use '/' as the separator; nothing here touches
// the file system. All functions are pure and thread-safe.

#include "Runtime/Core/Containers/String.h"

// a and b joined with exactly one '/' between them; when either is empty, the other.
core::string AppendPathName(core::string_ref a, core::string_ref b);
// name + "." + extension; a copy of name when the extension is empty.
core::string AppendPathNameExtension(core::string_ref name, core::string_ref extension);

// Ignoring trailing '/', the text before the last run of '/'; "/" when only
// separators precede it; empty when the path has no '/'.
core::string DeleteLastPathNameComponent(core::string_ref path);
// The text after the last '/' (the whole path when there is none).
core::string_ref GetLastPathNameComponent(core::string_ref path);
// The text after the last '.' that follows the last '/'; empty when none.
core::string_ref GetPathNameExtension(core::string_ref path);
// The path without that extension and its '.'.
core::string DeletePathNameExtension(core::string_ref path);
// The text before the last '/' (empty when there is none).
core::string_ref GetPathNameFolder(core::string_ref path);

// Turns every '\\' into '/'.
core::string ConvertSeparatorsToForwardSlashes(core::string_ref path);
