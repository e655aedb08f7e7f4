/*
 * Tests copyFrom on ClientPicture: a source rectangle of a PictureView is scaled by nearest pixel
 * into a target rectangle of a 4 × 4 client, clipped to both the picture and the client. copyFrom
 * returns the part of the client it covered. Pixels outside that part keep the zeros that resize
 * leaves.
 */
#include <gtest/gtest.h>

#include "platform/client_picture.h"

namespace qn {
namespace {

struct CopyCase {
    const char* name;
    Rect source;
    Rect target;
    Rect written;
    int expected[4][4];  // the client afterwards: 0 untouched, else the source pixel's number
};

// A 2 × 2 picture whose pixels are numbered 1, 2 (top row) and 3, 4, copied into a 4 × 4 client.
TEST(ClientPicture, CopiesByNearestPixelAndLeavesTheRestAlone) {
    // In the first case the scale is 2 and the target {-1, 1, 4, 4} is clipped to {0, 1, 3, 3}.
    // Client column 0 is target column 1, so source column 0; columns 1 and 2 are target columns 2
    // and 3, so source column 1. Rows 1 and 2 read source row 0, and row 3 reads source row 1. In
    // the second case only source (1, 0) exists; it lands at client (0, 1), yet the whole target
    // {0, 0, 2, 2} is reported.
    const CopyCase cases[] = {
        {"stretched twice, hanging over the left and bottom edges",
         {0, 0, 2, 2},
         {-1, 1, 4, 4},
         {0, 1, 3, 3},
         {{0, 0, 0, 0}, {1, 2, 2, 0}, {1, 2, 2, 0}, {3, 4, 4, 0}}},
        {"unstretched, source reaching outside the picture",
         {1, -1, 2, 2},
         {0, 0, 2, 2},
         {0, 0, 2, 2},
         {{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"shrunk to one pixel",
         {0, 0, 2, 2},
         {3, 3, 1, 1},
         {3, 3, 1, 1},
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}},
        {"entirely outside the client",
         {0, 0, 2, 2},
         {4, 0, 2, 2},
         {0, 0, 0, 0},
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    // Four bytes a pixel, with red, green and blue all equal to the pixel's number and alpha 255.
    const uint8_t pixels[] = {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255};
    // The picture is 2 wide, 2 tall, with 8 bytes a row.
    const PictureView picture{pixels, 2, 2, 8};
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClientPicture client;
        client.resize(4, 4);
        Rect written = client.copyFrom(picture, c.source, c.target);
        EXPECT_EQ(written.x, c.written.x);
        EXPECT_EQ(written.y, c.written.y);
        EXPECT_EQ(written.width, c.written.width);
        EXPECT_EQ(written.height, c.written.height);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const uint8_t* pixel = client.pixels.data() + (y * 4 + x) * 4;
                int number = c.expected[y][x];
                EXPECT_EQ(pixel[0], number) << x << "," << y;
                // An untouched pixel has alpha 0, so resize fills the client with zeros.
                EXPECT_EQ(pixel[3], number ? 255 : 0) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace qn
