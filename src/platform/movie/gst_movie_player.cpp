/*
 * Plays a movie through a GStreamer playbin that sends its pictures to an appsink as BGRA frames
 * and its sound to an audio sink or a discarding one. open builds the pipeline and blocks until
 * the first picture is prerolled or the attempt fails; play, stop and close then change the
 * pipeline's state from the engine's thread. GStreamer's threads hand each decoded sample to
 * takeSample and each bus message to busMessage, sharing the latest sample, window, area, movie
 * number and error with the engine under mutex_. drawLatest lets the backend draw the newest
 * frame, and version_ changes whenever that picture, its area or the open movie changes.
 */
#include "platform/movie/gst_movie_player.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace qn {

namespace {

// Opening waits for the first picture to be decoded, so that a file no decoder reads is refused
// at once; a local file gets there in milliseconds, and one that does not in this time is
// taken as unplayable rather than holding the game.
constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;

bool startGStreamer(std::string* why) {
    // GStreamer is initialised once per process; later calls return at once.
    if (gst_is_initialized()) return true;
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) return true;
    if (why) *why = std::string("GStreamer could not start: ") + (error ? error->message : "unknown reason");
    if (error) g_error_free(error);
    return false;
}

GstElement* makeElement(const char* factory, std::string* why) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element && why) *why = std::string("GStreamer's element \"") + factory + "\" is not installed";
    return element;
}

}  // namespace

struct GstMovieCallbacks {
    // The pulled sample carries a reference that passes to takeSample, which keeps it as the
    // latest picture.
    static GstFlowReturn newSample(GstAppSink* sink, gpointer self) {
        if (GstSample* sample = gst_app_sink_pull_sample(sink)) static_cast<GstMoviePlayer*>(self)->takeSample(sample);
        return GST_FLOW_OK;
    }
    // Preroll delivers the first picture while the pipeline is only paused, so a freshly opened
    // movie has a picture before play.
    static GstFlowReturn newPreroll(GstAppSink* sink, gpointer self) {
        if (GstSample* sample = gst_app_sink_pull_preroll(sink)) static_cast<GstMoviePlayer*>(self)->takeSample(sample);
        return GST_FLOW_OK;
    }
    // Installed as the bus's sync handler, this runs on whichever GStreamer thread posts the
    // message.
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer self) {
        static_cast<GstMoviePlayer*>(self)->busMessage(message);
        // Nobody reads the bus's queue: everything is handled here.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
};

GstMoviePlayer::GstMoviePlayer(MovieOutput output) : output_(std::move(output)) {}

GstMoviePlayer::~GstMoviePlayer() { close(); }

bool GstMoviePlayer::open(int window, const std::string& path, std::string* why) {
    // One movie at a time: any previous pipeline is torn down before the new one is built.
    close();
    if (!startGStreamer(why)) return false;
    GError* uriError = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &uriError);
    if (!uri) {
        if (why) *why = "\"" + path + "\" is not a file name GStreamer takes";
        if (uriError) g_error_free(uriError);
        return false;
    }
    // Each element is made only when the one before it was, so `why` keeps the first failure.
    GstElement* pipeline = makeElement("playbin", why);
    GstElement* videoSink = pipeline ? makeElement("appsink", why) : nullptr;
    GstElement* audioSink = videoSink ? makeElement(output_.sound ? "autoaudiosink" : "fakesink", why) : nullptr;
    if (!audioSink) {
        if (videoSink) gst_object_unref(videoSink);
        if (pipeline) gst_object_unref(pipeline);
        g_free(uri);
        return false;
    }
    // BGRA is the layout PictureView expects, so drawLatest passes mapped frames through without
    // converting them.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRA");
    g_object_set(videoSink, "caps", caps, "sync", gboolean(output_.synchronised), nullptr);
    gst_caps_unref(caps);
    // Only the discarding sink's clocking follows `synchronised`; the real audio sink keeps its
    // own.
    if (!output_.sound) g_object_set(audioSink, "sync", gboolean(output_.synchronised), nullptr);
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_preroll = GstMovieCallbacks::newPreroll;
    callbacks.new_sample = GstMovieCallbacks::newSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, this, nullptr);

    double volume = 1.0;
    {
        std::lock_guard lock(mutex_);
        volume = volume_;
        // With the error cleared and announceEnd_ false, an error while prerolling is only stored
        // for the check after the wait, and no MovieNotify is posted for it.
        error_.clear();
        announceEnd_ = false;
    }
    g_object_set(pipeline, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, "volume", volume, nullptr);
    g_free(uri);
    GstBus* bus = gst_element_get_bus(pipeline);
    // The handler is installed before the state change, so errors raised while prerolling reach
    // busMessage.
    gst_bus_set_sync_handler(bus, GstMovieCallbacks::busMessage, this, nullptr);
    gst_object_unref(bus);

    GstStateChangeReturn result = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    // ASYNC means prerolling goes on in the background; the wait turns it into success or failure,
    // and a result still ASYNC after kOpenTimeout means the time ran out.
    if (result == GST_STATE_CHANGE_ASYNC) result = gst_element_get_state(pipeline, nullptr, nullptr, kOpenTimeout);
    std::string error;
    {
        std::lock_guard lock(mutex_);
        error = error_;
    }
    // An error reported on the bus refuses the movie even when the state change itself succeeded.
    if (result == GST_STATE_CHANGE_FAILURE || result == GST_STATE_CHANGE_ASYNC || !error.empty()) {
        if (why) {
            *why = !error.empty()                     ? error
                   : result == GST_STATE_CHANGE_ASYNC ? "the movie did not get ready to play in time"
                                                      : "GStreamer could not prepare the movie";
        }
        // Going to NULL stops GStreamer's threads before the pipeline is released; a preroll
        // picture that already came is dropped as well.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        std::lock_guard lock(mutex_);
        if (latest_) gst_sample_unref(latest_);
        latest_ = nullptr;
        return false;
    }
    pipeline_ = pipeline;
    {
        std::lock_guard lock(mutex_);
        window_ = window;
        // Numbers count up from 1 across opens, so an end event can be matched against
        // currentMovie, and 0 stays free for "none open".
        movie_ = ++lastMovie_;
    }
    version_ += 1;
    return true;
}

void GstMoviePlayer::play() {
    if (!pipeline_) return;
    {
        std::lock_guard lock(mutex_);
        // Set before the state change so that an end arriving right away is still announced.
        announceEnd_ = true;
    }
    playing_ = gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void GstMoviePlayer::stop() {
    if (!pipeline_) return;
    playing_ = false;
    // Pausing keeps the current picture on show, and announceEnd_ stays set.
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void GstMoviePlayer::close() {
    if (!pipeline_) return;
    {
        // A movie closed is not announced as ended any more.
        std::lock_guard lock(mutex_);
        announceEnd_ = false;
    }
    playing_ = false;
    // Waits for GStreamer's threads to leave the pipeline; after this no callback comes.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    GstSample* latest = nullptr;
    {
        std::lock_guard lock(mutex_);
        latest = latest_;
        latest_ = nullptr;
        // With window_ at 0, drawLatest draws nothing and shownWindow reports no movie.
        window_ = 0;
        movie_ = 0;
    }
    if (latest) gst_sample_unref(latest);
    version_ += 1;
}

void GstMoviePlayer::setArea(const Rect& area) {
    {
        std::lock_guard lock(mutex_);
        area_ = area;
    }
    version_ += 1;
}

void GstMoviePlayer::setVolume(double factor) {
    {
        std::lock_guard lock(mutex_);
        volume_ = factor;
    }
    // The stored factor is also what the next open reads.
    if (pipeline_) g_object_set(pipeline_, "volume", factor, nullptr);
}

bool GstMoviePlayer::isOpen() const { return pipeline_ != nullptr; }

int GstMoviePlayer::currentMovie() const {
    std::lock_guard lock(mutex_);
    return movie_;
}

Rect GstMoviePlayer::area() const {
    std::lock_guard lock(mutex_);
    return area_;
}

double GstMoviePlayer::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

int GstMoviePlayer::shownWindow() const {
    std::lock_guard lock(mutex_);
    return window_;
}

void GstMoviePlayer::drawLatest(const std::function<void(int, const Rect&, const PictureView&)>& draw) {
    std::unique_lock lock(mutex_);
    if (!window_ || !latest_) return;
    // A reference of its own keeps the sample alive after the mutex is released, so takeSample may
    // replace latest_ while this frame is drawn; because draw runs without the mutex, it may call
    // the player's locking getters.
    GstSample* sample = gst_sample_ref(latest_);
    const int window = window_;
    const Rect area = area_;
    lock.unlock();
    GstVideoInfo info;
    GstVideoFrame frame;
    // Plane 0 holds every pixel of packed BGRA; if the caps cannot be read or the buffer cannot be
    // mapped, nothing is drawn.
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        const PictureView picture{static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                  GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                                  GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0)};
        draw(window, area, picture);
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
}

void GstMoviePlayer::takeSample(GstSample* sample) {
    GstSample* replaced = nullptr;
    {
        std::lock_guard lock(mutex_);
        replaced = latest_;
        // Takes over the caller's reference; the replaced sample is released outside the mutex.
        latest_ = sample;
    }
    if (replaced) gst_sample_unref(replaced);
    version_ += 1;
}

void GstMoviePlayer::busMessage(GstMessage* message) {
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    // Only the end of the stream and errors matter; the sync handler drops every other message.
    if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR) return;
    MovieEnd end = kMovieCompleted;
    int window = 0;
    int movie = 0;
    {
        std::lock_guard lock(mutex_);
        if (type == GST_MESSAGE_ERROR) {
            end = kMovieAborted;
            // The first error is kept, so later ones do not change the reason open reports.
            if (error_.empty()) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                error_ = error && error->message ? error->message : "GStreamer reported an error";
                if (error) g_error_free(error);
            }
        }
        // Before it is started, an error belongs to the open that is waiting for it.
        if (!announceEnd_) return;
        // Clearing the flag posts the end of a started movie at most once, even when an end of
        // stream follows an error.
        announceEnd_ = false;
        window = window_;
        movie = movie_;
    }
    playing_ = false;
    Event event;
    event.type = EventType::MovieNotify;
    event.window = window;
    event.value = end;
    event.x = movie;
    // The event is posted outside the mutex; it carries the MovieEnd in value and the movie number
    // in x, so a receiver can ignore the end of a movie that has been closed since.
    if (output_.post) output_.post(event);
}

}  // namespace qn
