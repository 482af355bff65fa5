/*
 * Sorts and describes a captured exception by rethrowing it and catching it by type, since an
 * exception_ptr gives no other access to what it holds. Both functions take a null pointer as
 * "nothing was thrown" and keep the rethrown exception from escaping.
 */
#include "input/Utilities/InputErrors.h"

#include "input/Layouts/InputControlLayout.h"

#include <typeinfo>

namespace KolviEngine::InputSystem::ExceptionHelpers
{
    bool IsExceptionIndicatingBugInCode(const std::exception_ptr& exception)
    {
        // std::rethrow_exception is undefined on a null pointer, so that case is answered first.
        if (!exception)
            return false;
        try
        {
            std::rethrow_exception(exception);
        }
        catch (const NullReferenceException&)
        {
            return true;
        }
        catch (const IndexOutOfRangeException& error)
        {
            // typeid gives the dynamic type, so a kind derived from this one answers false.
            return typeid(error) == typeid(IndexOutOfRangeException);
        }
        catch (const ArgumentException&)
        {
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    std::string Describe(const std::exception_ptr& exception)
    {
        if (!exception)
            return "no exception";
        try
        {
            std::rethrow_exception(exception);
        }
        catch (const std::exception& error)
        {
            return Layouts::TypeHelpers::SimpleClassName(typeid(error)) + ": " + error.what();
        }
        catch (...)
        {
            return "an exception of an unknown kind";
        }
    }
} // namespace KolviEngine::InputSystem::ExceptionHelpers
