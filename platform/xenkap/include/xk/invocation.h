#pragma once
// System.Reflection.TargetInvocationException: the error that wraps an exception thrown by a
// method called through reflection (its inner exception).
#include "xk/exception.h"

namespace System::Reflection
{
    XK_DECLARE_EXCEPTION(TargetInvocationException, SystemException)
} // namespace System::Reflection
