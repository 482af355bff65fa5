#pragma once
// Camera and microphone authorization: the native side of Application.RequestUserAuthorization
// and HasUserAuthorization. Flags: 1 camera, 2 microphone; states: 0 undecided, 1 granted,
// 2 refused. This build has no capture devices of its own: the answer comes from the
// setting KOLVI_CAMERA_AUTH (read when asked): unset or "granted" grants both kinds,
// "denied" refuses them, "undecided" leaves them undecided until a request, which the
// substitute "user" answers with granted; the request's operation finishes in the player
// loop's next platform step, as after a real answer.
//
// Threads: main thread (an answer from elsewhere only queues the finish request).
#include <cstdint>

class AsyncOperation;

namespace iphone
{
    int32_t GetUserAuthorizationStatus(int32_t flags);
    bool HasUserAuthorization(int32_t flags);
    // Null (after "A RequestUserAuthorization is already pending.") while a request is
    // pending; a done operation when everything asked is decided; else a pending one.
    AsyncOperation* RequestUserAuthorization(int32_t flags);
    // One platform answer arrived (any thread).
    void OnCaptureAccessAnswered();
    // The deferred finish on the main thread: completes and forgets the pending operation.
    void FinishUserAuthorization();
    // The substitute user forgets their answers (tests).
    void ForgetCaptureAnswers();
    // Installs the finish request handler (at launch); the shell services answer the
    // engine's requests and state queries through the functions above.
    void InstallCaptureAuthorization();
} // namespace iphone
