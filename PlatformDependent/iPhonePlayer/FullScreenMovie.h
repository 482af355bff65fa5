#pragma once
// The full-screen movie (Handheld.PlayFullScreenMovie): a movie over the whole screen while
// the engine is paused. A path that is not absolute names a file of the streaming assets
// (Data/Raw). The movie plays through the video module's playback; each display-link frame
// while it shows, the shell draws its picture over the background colour, fitted by the
// scaling mode (0 and 2 fill the screen, 1 fits inside it, 3 stretches; any other value is
// 0), instead of running an engine frame. When the movie ends or fails, or a touch cancels
// it (control mode 2), the showing ends and the engine resumes. A movie that cannot be made
// logs an error and leaves the engine running. Logs "[Movie] full-screen movie playing PATH"
// and "[Movie] full-screen movie ended".
//
// Thread: main thread. At most one movie shows at a time.
namespace iphone
{
    bool IsFullScreenMovieShowing();
    // One display-link frame of the showing movie, inside the shell's frame (its target is the
    // display surface).
    void DrawFullScreenMovieFrame();
    // A touch began on the screen.
    void FullScreenMovieTouched();
    // The application left the foreground: the system pauses the movie's playback (its
    // showing stays).
    void PauseFullScreenMovie();
    // The application became active again: a paused movie plays on (logs "[Movie] full-screen
    // movie resumed"); a playing one is left alone.
    void TryResumeFullScreenMovie();
    void InstallFullScreenMovie();
} // namespace iphone
