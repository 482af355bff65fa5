#pragma once
// Deterministic collection for tests: the collector is conservative, so a
// stale copy of a pointer in a register or a dead stack slot would keep an
// object alive. CollectFully scrubs stack below the caller, clobbers
// caller-saved registers, collects twice and waits for the finalizer thread.
// Allocate the objects that should die in a non-inlined helper.

#include <string>

#include <vector>

namespace xk
{
    struct ClassInfo;
    struct ImageInfo;
} // namespace xk

namespace xk::test
{
    // Empty when every instance field of the class is registered, in declaration
    // order, and the fields with interface vptrs and alignment padding cover the
    // class's own bytes; otherwise what is wrong.
    std::string FieldCoverageProblem(ClassInfo* klass);
    // Every image that a class table linked into the program names, opened, by file name.
    std::vector<ImageInfo*> LinkedImages();
    void CollectFully();
    // The UTF-8 text of a managed string (its header pointer); "<null>" for null.
    std::string Utf8(const void* managedString);
    // Starts the runtime once per process (tests call it from their fixture).
    void EnsureRuntime();
} // namespace xk::test
