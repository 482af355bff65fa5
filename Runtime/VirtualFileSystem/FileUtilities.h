#pragma once
// Core file helpers over the virtual file system. All paths are made absolute through it
// first. They never throw; CreateDirectoryAtPath prints its failure.

#include "Runtime/Core/Containers/String.h"

#include <vector>

core::string PathToAbsolutePath(const char* path);
// The path exists and is not a directory.
bool IsFileCreated(const char* path);
bool IsDirectoryCreated(const char* path);
// Creates the directory (no parents). True when it exists as a directory afterwards.
bool CreateDirectoryAtPath(const char* path);
// The entries of a directory as sorted full paths.
bool ListDirectory(const char* path, std::vector<core::string>& outPaths, bool recursive);
// Creates or truncates the file and writes the bytes; false when it cannot be opened or not
// every byte was written.
bool WriteBytesToFile(const void* bytes, size_t size, const char* path);
