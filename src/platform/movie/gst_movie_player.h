// The movie player both backends hand out: a GStreamer playbin whose pictures arrive as BGRA
// frames in an appsink and are drawn by the backend's own presentation, while the sound track
// goes to GStreamer's audio sink. The pipeline runs on GStreamer's threads; the engine's calls
// never wait for a picture, and the end of a movie is posted as an event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/platform.h"

struct _GstElement;
struct _GstSample;
struct _GstMessage;

namespace qn {

struct MovieOutput {
    bool sound = true;                       // false: the sound track is decoded and dropped (no sound card)
    bool synchronised = true;                // false: pictures and sound as fast as they decode (a virtual clock)
    std::function<void(const Event&)> post;  // puts an event on the engine's queue; any thread
};

class GstMoviePlayer final : public MoviePlayer {
public:
    explicit GstMoviePlayer(MovieOutput output);
    ~GstMoviePlayer() override;
    GstMoviePlayer(const GstMoviePlayer&) = delete;
    GstMoviePlayer& operator=(const GstMoviePlayer&) = delete;

    bool open(int window, const std::string& path, std::string* why) override;
    void play() override;
    void stop() override;
    void close() override;
    void setArea(const Rect& area) override;
    void setVolume(double factor) override;
    bool isOpen() const override;
    bool isPlaying() const override { return playing_; }
    int currentMovie() const override;
    Rect area() const override;
    double volume() const override;

    // For the backend that draws the movie. `shownVersion` changes whenever what is to be shown
    // changes: a new picture, another area, the movie closing.
    uint64_t shownVersion() const { return version_; }
    // The window the movie stands over; 0 while none is open.
    int shownWindow() const;
    // Calls `draw` with the movie's window, its area and its latest picture, unless no movie is
    // open or no picture has been decoded yet. The picture stays valid during the call only.
    void drawLatest(const std::function<void(int window, const Rect& area, const PictureView& picture)>& draw);

private:
    // GStreamer's callbacks, on its threads.
    friend struct GstMovieCallbacks;
    void takeSample(_GstSample* sample);
    void busMessage(_GstMessage* message);

    MovieOutput output_;
    _GstElement* pipeline_ = nullptr;  // touched by the engine's thread only

    mutable std::mutex mutex_;  // what GStreamer's threads share with the engine and the backend
    _GstSample* latest_ = nullptr;
    int window_ = 0;
    Rect area_;
    double volume_ = 1.0;
    int movie_ = 0;
    int lastMovie_ = 0;
    std::string error_;         // the first error GStreamer reported for the open movie
    bool announceEnd_ = false;  // the movie has been started: its end is posted, once

    std::atomic<bool> playing_{false};
    std::atomic<uint64_t> version_{0};
};

}  // namespace qn
