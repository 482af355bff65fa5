#pragma once
// The error kinds the input package raises, as C++ exceptions: callers and the scripting
// boundary tell them apart by type. Messages are for people; only the kinds are contract.

#include <stdexcept>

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
    class InvalidOperationException : public std::logic_error
    {
      public:
        using std::logic_error::logic_error;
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
} // namespace KolviEngine::InputSystem
