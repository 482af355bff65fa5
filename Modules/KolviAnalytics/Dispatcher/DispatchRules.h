#pragma once
// The rules by which stored events become upload requests, kept apart from the dispatcher's
// state so that each is one function: how many events of a container fit a request body
// (count and byte budget; the first event always fits), how a container's group picks the
// body format and URL, the three body layouts, the request's block id, how an answer is
// judged (4xx final, 5xx, 0 and transport failures retried), the waits between retries and
// the pause after a run of requests.
// Pure functions; any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace KolviEngine::Analytics
{
    enum class BodyFormat : int32_t
    {
        kLines = 0,       // as kCommonLines
        kJsonObject = 1,  // {"header": ..., "events": e1,e2,...}
        kCommonLines = 2, // {"common": header}\n then one event per line
        kRaw = 3,         // one event's text for its own URL
    };

    enum class DispatchResult : int32_t
    {
        kNone = 0,
        kDone = 1,
        kRetry = 2,
    };

    struct AppendedEvents
    {
        uint32_t added = 0;
        uint32_t bad = 0; // texts that are not JSON objects, skipped
        uint32_t bytes = 0;
    };

    // Appends up to `count` events from `from` to `out`: comma-separated for kJsonObject, one
    // per line otherwise. A budget of 0 is unlimited; otherwise an event that would bring the
    // bytes past budget - 1 ends the run, unless it is the first of the batch.
    AppendedEvents AppendEvents(const std::vector<std::string>& texts, size_t from, size_t count, BodyFormat format,
                                uint32_t budget, bool batchHasEvents, std::string& out);

    // The format a container's group asks for (its leading integer when 0..3, else the
    // settings' format) and, after the first "|", the URL it is sent to (else `url` stays).
    BodyFormat FormatAndUrl(const std::string& group, BodyFormat settingsFormat, std::string& url);

    struct BodyMemberNames
    {
        std::string header = "header";
        std::string common = "common";
        std::string events = "events";
    };

    std::string BuildBody(BodyFormat format, const std::string& header, const std::string& events,
                          const BodyMemberNames& names = BodyMemberNames());

    // The 128-bit hash of the body as 32 lower-case hexadecimal digits (each half's bytes
    // from least to most significant).
    std::string DataBlockId(const std::string& body);

    DispatchResult JudgeResponse(bool failed, uint32_t code);

    // The next wait in seconds before a retry; advances `retryIndex` while it stays below the
    // list's last position. 60 with an empty list; a 0 entry keeps 60.
    uint32_t NextRetryWait(const std::vector<int32_t>& retryList, uint32_t& retryIndex);

    // Counts one more request in a row; true (and the run starts again at 1) when it must wait
    // `pause` seconds first. A limit or pause of 0 never pauses.
    bool CountContinuousRequest(uint32_t limit, uint32_t pause, uint32_t& continuous);
} // namespace KolviEngine::Analytics
