#pragma once
// The full-screen movie (Handheld.PlayFullScreenMovie): a movie over the whole screen while
// the engine is paused. A path with "://" plays from that URL (http and https through the web
// client); a path that begins with "/" names a file below the bundle's folder; any other names
// a file of the streaming assets (Data/Raw). A path that leads out of the bundle's folder (a
// ".." segment, a link that ends outside) is refused with the stream-path rule's reason. The movie plays through the
// shell's VideoPlayer, its sound with it (while the engine is paused the shell mixes the engine's sound output itself);
// each display-link frame while it shows, the shell draws its picture over the background colour, fitted by the scaling
// mode (0 and 2 fill the screen, 1 fits inside it, 3 stretches; any other value is 0), instead of running an engine
// frame. In mode 1 a movie of the screen's own aspect fills the screen (the player's aspect check). When the movie ends
// or fails, or a touch cancels it (control mode 2), the showing ends and the engine resumes. The engine pauses and the
// showing exists as soon as a movie is asked for; its player is made and loads on the run loop's next turn, outside the
// caller's frame. A refused path logs an error and changes nothing; a movie that cannot be loaded logs an error and
// ends its showing at the next frame. Logs "[Movie] full-screen movie playing PATH" (once it loads) and "[Movie]
// full-screen movie ended".
//
// Control modes 0 and 1 show the playback controls: a bar along the bottom of the screen with
// a play/pause button at its left, the elapsed part of the movie in its middle and a done
// button at its right. A tap on play/pause pauses or plays the movie ("[Movie] full-screen
// movie paused" / "... resumed"), one on done ends the showing ("[Movie] full-screen movie
// done"); other taps do nothing. Mode 3 shows no controls and ignores touches.
//
// Thread: main thread. At most one movie shows at a time.
#include <cstdint>
#include <string>

// The shell's entry points: start a movie (the background colour's channels in 0..1; control
// and scaling modes as above), ask whether one shows, and let a movie paused by the system
// play on once the application is active again (a playing one is left alone; logs
// "[Movie] full-screen movie resumed").
extern "C"
{
    void KolviPlayFullScreenMovie(const char* path, float red, float green, float blue, float alpha,
                                  uint32_t controlMode, uint32_t scalingMode);
    bool KolviIsFullScreenMoviePlaying();
    void KolviTryResumeFullScreenMovie();
}

namespace iphone
{
    // One display-link frame of the showing movie, inside the shell's frame (its target is the
    // display surface).
    void DrawFullScreenMovieFrame();
    // A touch began on the screen at (u, v), in 0..1 of the screen from its top left corner.
    void FullScreenMovieTouched(float u, float v);
    // The application left the foreground: the system pauses the movie's playback (its
    // showing stays).
    void PauseFullScreenMovie();
    void InstallFullScreenMovie();

    // What a tap at (u, v) (0..1 of the screen from its top left) reaches when the controls
    // show.
    enum class FullScreenMovieControl : int
    {
        kNone = 0,
        kPlayPause = 1,
        kDone = 2,
    };
    FullScreenMovieControl FullScreenMovieControlAt(float u, float v);
    // The movie a path names: a path that contains "://" is a URL, taken as it is; one that
    // begins with "/" names a file below the bundle's folder; any other a file of its
    // streaming assets ("Data/Raw/"). Returns why a file path is refused (one that leads out
    // of the folder), or null with `movie` set.
    const char* ResolveFullScreenMoviePath(const char* path, const char* bundleFolder, std::string& movie);
    // Control modes 0 and 1 show the controls; 2 ends at the first touch; 3 neither.
    bool FullScreenMovieShowsControls(int controlMode);
} // namespace iphone
