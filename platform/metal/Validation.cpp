/*
 * Keeps one process-wide list of messages and a separate running total behind a single lock.
 */
#include "platform/metal/Validation.h"

#include <mutex>

namespace mtl
{
    namespace
    {
        std::mutex s_Lock;
        std::vector<std::string> s_Errors;
        size_t s_Count = 0;
    } // namespace

    void ReportValidationError(std::string message)
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        // Counted before the cap is checked, so a 257th untaken message is dropped from the list
        // yet still raises the total.
        ++s_Count;
        if (s_Errors.size() < 256)
            s_Errors.push_back(std::move(message));
    }

    std::vector<std::string> TakeValidationErrors()
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        std::vector<std::string> out;
        out.swap(s_Errors);
        return out;
    }

    size_t ValidationErrorCount()
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        return s_Count;
    }
} // namespace mtl
