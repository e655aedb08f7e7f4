// Movies made by the tests with GStreamer's encoders.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Writes an Ogg Theora movie of `frames` frames at 30 a second, one colour of videotestsrc's
// patterns, with a Vorbis sound track when asked.
inline void makeMovie(const std::filesystem::path& path, int frames, const char* pattern, int width, int height,
                      bool sound) {
    // gst_init runs only on the first call in a process. Later movies reuse that initialisation.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    std::string description = "videotestsrc num-buffers=" + std::to_string(frames) + " pattern=" + pattern +
                              " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                              ",framerate=30/1 ! theoraenc ! queue ! oggmux name=mux ! filesink location=\"" +
                              path.string() + "\"";
    // The sound branch links into the same oggmux through its name, mux., so both streams end up
    // in one Ogg file.
    if (sound) {
        // 44100 samples a second over frames / 30 seconds, in buffers of 1470, which is one video
        // frame's worth. For example, 30 frames give 44100 samples, or 30 buffers. Integer
        // division drops any partial buffer.
        const int samples = frames * 44100 / 30;
        description += " audiotestsrc samplesperbuffer=1470 num-buffers=" + std::to_string(samples / 1470) +
                       " ! audioconvert ! vorbisenc ! queue ! mux.";
    }
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_NE(pipeline, nullptr) << (error ? error->message : "");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks for up to 30 seconds, until the pipeline reports end of stream or an error, whichever
    // comes first.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(message, nullptr) << "the movie was not written in time";
    EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS) << "the movie could not be written";
    gst_message_unref(message);
    gst_object_unref(bus);
    // The pipeline is taken to the NULL state before its last reference is dropped, as GStreamer
    // requires, so the file sink closes its file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}
