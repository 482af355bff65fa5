#pragma once
// The error kinds the input package raises, as C++ exceptions: callers and the scripting
// boundary tell them apart by type. Messages are for people; only the kinds are contract.

#include <exception>
#include <stdexcept>
#include <string>

namespace KolviEngine::InputSystem
{
    class ArgumentException : public std::invalid_argument
    {
      public:
        using std::invalid_argument::invalid_argument;
    };
    class ArgumentNullException : public ArgumentException
    {
      public:
        using ArgumentException::ArgumentException;
    };
    class ArgumentOutOfRangeException : public ArgumentException
    {
      public:
        using ArgumentException::ArgumentException;
    };
    // A value that is none of its enumeration's.
    class InvalidEnumArgumentException : public ArgumentException
    {
      public:
        using ArgumentException::ArgumentException;
    };
    class InvalidOperationException : public std::logic_error
    {
      public:
        using std::logic_error::logic_error;
    };
    // Use of an object after its Dispose.
    class ObjectDisposedException : public InvalidOperationException
    {
      public:
        using InvalidOperationException::InvalidOperationException;
    };
    class InvalidCastException : public std::logic_error
    {
      public:
        using std::logic_error::logic_error;
    };
    class NotSupportedException : public std::logic_error
    {
      public:
        using std::logic_error::logic_error;
    };
    class NotImplementedException : public std::logic_error
    {
      public:
        using std::logic_error::logic_error;
    };
    class FormatException : public std::logic_error
    {
      public:
        using std::logic_error::logic_error;
    };
    class KeyNotFoundException : public std::logic_error
    {
      public:
        using std::logic_error::logic_error;
    };
    // Kinds that only a fault of the code raises: a missing object where one must be, an index
    // past the end of what it indexes.
    class NullReferenceException : public std::logic_error
    {
      public:
        using std::logic_error::logic_error;
    };
    class IndexOutOfRangeException : public std::logic_error
    {
      public:
        using std::logic_error::logic_error;
    };

    namespace ExceptionHelpers
    {
        // True for an error that says the code is wrong rather than the data it was given: a
        // null reference (or a kind derived from it), exactly an index out of range, an argument
        // error of any kind. False for none and for everything else. Callers that report data
        // errors with their context let these pass unreported.
        bool IsExceptionIndicatingBugInCode(const std::exception_ptr& exception);
        // "Kind: message" for a caught exception, the kind without its namespaces.
        std::string Describe(const std::exception_ptr& exception);
    } // namespace ExceptionHelpers
} // namespace KolviEngine::InputSystem
