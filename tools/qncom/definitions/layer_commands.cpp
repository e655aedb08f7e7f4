#include "definitions/command_definitions.h"

namespace qn::definitions {

// Fields of the layer command are limited to their ranges after the operator is
// applied (alpha=300 stores 256), so those arguments carry no range check; only
// values stored directly without a limit (blend mode, rule softness) are checked.
extern const std::string_view kLayerCommands = R"(
1 layer : Create a layer or layer set, load its picture and set its drawing fields.
    0 path text,req 0 : layer path below "W0"; a trailing / names a layer set
    1 number int 0 : number appended to the path as ".N"; also the order of a new layer when order is absent
    2 visible int,op 0 : 1 shows the layer, 0 hides it (stored as given)
    3 alpha int,op 0 : opacity, limited to 0..256 (256 opaque)
    4 x int,op 0 : left edge in the parent, in pixels
    5 y int,op 0 : top edge in the parent, in pixels
    6 order int,op 0 : order among the siblings (larger lies on top), at least 1 after an operator
    7 saturation int,op 0 : colour saturation, limited to 0..256 (128 leaves colours unchanged)
    8 tone int,op 0 : tone colour 0xRRGGBB, limited to 0..0x1000000 (0x808080 leaves colours unchanged)
    9 width int,op 0 : width of a layer set, or with file the width the loaded picture is cropped to
    10 height int,op 0 : height of a layer set, or with file the height the loaded picture is cropped to
    24 texture_slot int 0 : texture slot (1-based) used by texture
    25 texture int 0 : 1 holds the picture as renderer textures (graphics-card renderer only)
    26 capture int 0 : 1 makes this layer receive each rendered frame of the renderer, 0 drops the capture layer
    27 present int 0 : render the graphics-card layers now (graphics-card renderer only)
    28 precise_x int,op 0 : left edge in hundredths of a pixel (x follows)
    29 precise_y int,op 0 : top edge in hundredths of a pixel (y follows)
    30 scale_x int,op 0 : renderer horizontal scale in hundredths of a percent (10000 = 100 %)
    31 scale_y int,op 0 : renderer vertical scale in hundredths of a percent (10000 = 100 %)
    32 yaw int,op 0 : renderer yaw angle in hundredths of a degree
    33 pitch int,op 0 : renderer pitch angle in hundredths of a degree
    34 roll int,op 0 : renderer roll (in-screen rotation) angle in hundredths of a degree
    35 center_x int,op 0 : renderer rotation centre x in hundredths of a pixel
    36 center_y int,op 0 : renderer rotation centre y in hundredths of a pixel
    37 renderer_value3 int,op 0 : renderer value 3 (horizontal offset of an animated model, hundredths of a pixel)
    38 renderer_value4 int,op 0 : renderer value 4 (vertical offset of an animated model, hundredths of a pixel)
    39 renderer_value5 int,op 0 : renderer value 5
    40 renderer_saturation int,op 0 : saturation applied by the renderer, limited to 0..256
    41 renderer_tone int,op 0 : tone colour 0xRRGGBB applied by the renderer, limited to 0..0x1000000
    42 renderer_flag int 0 : renderer option byte, stored as given
    43 fade_partner text 0 : path of the layer the renderer cross-fades this layer with (empty: none)
    44 fade_level int,op 0 : renderer cross-fade level, limited to 0..256
    45 reuse_buffer int,op 0 : 1 lets smaller results of image operations reuse the picture buffer, limited to 0..1
    46 file text 0 : picture file to load into a plain layer (empty text: a blank 1 x 1 picture)
    47 share text 0 : path of a layer whose picture and settings the new plain layer shares
    48 mask text 0 : path of a layer of the same size whose blue channel becomes this layer's alpha
    50 rule_progress int,op 0 : progress of the rule transition, limited to 0..256 (0 hides the layer)
    51 rule text 0 : path of the rule (mask) layer of the transition (empty: none)
    52 rule_number int 0 : number appended to the rule path as ".N"
    53 rule_vague int 12 : softness of the rule transition, 0..256 (256 gives a hard edge)
    54 blend int 11 : blend mode, 0..18 (0 normal)
    56 extra1 int,op 0 : free value kept with the layer, read back by layer_get
    57 extra2 int,op 0 : second free value kept with the layer, read back by layer_get
2 image : Run one image operation from a source layer into a destination layer or on the source itself.
    0 source text,req 0 : source layer path; a layer set is composed before it is read
    1 dest text 0 : destination layer path (a plain layer, created when missing); without it the source changes
    2 second text 0 : path of the layer the source is cross-faded with (crossfade)
    3 third text 0 : path of a further plain layer, created when missing
    4 source_number int 0 : number appended to the source path as ".N"
    5 dest_number int 0 : number appended to the destination path as ".N"
    6 second_number int 0 : number appended to the second path as ".N"
    7 third_number int 0 : number appended to the third path as ".N"
    9 value raw 0 : main value of the operation, evaluated when the command runs
    10 value2 raw 0 : second value of the operation, evaluated when the command runs
    11 text text 0 : text written by draw_text
    12 left int 0 : left of the source rectangle (default 0); also the x of paint and draw_text and the left margin of canvas
    13 top int 0 : top of the source rectangle (default 0); also the y of paint and draw_text and the top margin of canvas
    14 right int 0 : right of the source rectangle, inclusive (default the last column); also the right margin of canvas
    15 bottom int 0 : bottom of the source rectangle, inclusive (default the last row); also the bottom margin of canvas
    16 width int 0 : target width of a resize in pixels, 1..8192
    17 height int 0 : target height of a resize in pixels, 1..8192
    18 precise_left int 0 : left of the source rectangle in hundredths of a pixel (default 100 x left)
    19 precise_top int 0 : top of the source rectangle in hundredths of a pixel (default 100 x top)
    20 precise_right int 0 : right of the source rectangle in hundredths of a pixel (default 100 x right)
    21 precise_bottom int 0 : bottom of the source rectangle in hundredths of a pixel (default 100 x bottom)
    22 precise_width int 0 : target width of a resize in hundredths of a pixel (default 100 x width)
    23 precise_height int 0 : target height of a resize in hundredths of a pixel (default 100 x height)
    24 resize_nearest int 0 : resize to the target size taking the nearest pixel
    25 resize_bilinear int 0 : resize with method 20 + this value (1: bilinear)
    26 resize_bicubic int 0 : resize with method 30 + this value (1: bicubic)
    27 resize_smooth int 0 : resize with method 40 + this value (1: supersampled bilinear)
    28 resize_sinc int 0 : resize the whole picture with method 50 + this value (1: windowed sinc)
    29 rotate int 0 : rotate by value degrees anticlockwise, method 10 + this value (1 or 2, nearest pixel); no source rectangle
    30 rotate_smooth int 0 : rotate by value degrees anticlockwise mixing four neighbours; no source rectangle
    31 saturation int 0 : change the saturation by value, 0..256 (128 unchanged)
    32 tone int 0 : apply the tone colour value (0xRRGGBB, 0x808080 unchanged)
    33 sepia int 0 : turn the colours into sepia (value 0..0xFFFFFF, not used)
    34 paint int 0 : paint the source over the destination at (left, top)
    35 paint_faded int 0 : paint the source over the destination faded by the destination's alpha
    36 crossfade int 0 : write the cross-fade of the source and second into the destination, weight of second value / 256
    37 paint_nothing int 0 : paint nothing (missing layers are still created); needs a destination
    38 paint_diff int 0 : destination pixels equal to the source become 0, the others take the source
    39 paint_same int 0 : destination pixels equal to the source take it, the others become 0
    40 trim int 0 : cut to the pixels whose alpha exceeds value2 on the sides in the bits of value (8 top, 4 bottom, 2 left, 1 right), value 0..15
    41 canvas int 0 : grow or cut the canvas by the margins left, top, right and bottom, new area transparent
    42 brightness int 0 : add value - 128 to each colour channel, value 0..256
    43 threshold int 0 : pixels whose mean colour reaches value (0..256) become white, the others black
    44 flip int 0 : turn the picture upside down (value 0..1)
    45 mirror int 0 : mirror the picture left to right (value 0..1)
    46 mosaic int 0 : mosaic of value x value blocks, value 0..256; no source rectangle
    47 blur int 0 : soft blur of radius value, 0..256
    48 blur_horizontal int 0 : horizontal box blur of radius value, 0..256
    49 blur_vertical int 0 : vertical box blur of radius value, 0..256
    50 blur_box int 0 : box blur in both directions of radius value, 0..256
    51 shadow int 0 : soft black shadow of the alpha with radius value, 0..256
    52 shadow_box int 0 : box-blurred black shadow of the alpha with radius value, 0..256
    53 shuffle int 0 : shuffle the colours inside 2 x 2 blocks value / 2 times, value 0..256; no source rectangle
    54 wave_horizontal int 0 : shift rows by value x sin(row + value2 degrees)
    55 wave_vertical int 0 : shift columns by value x cos(column + value2 degrees)
    56 wave int 0 : horizontal and vertical waves together
    57 invert int 0 : invert the colours (value 0..1)
    58 fill int 0 : fill the rectangle with the opaque colour value (0xRRGGBB)
    59 set_alpha int 0 : set the alpha of the rectangle to the low byte of value
    60 fill_alpha int 0 : fill the rectangle with value as 0xAARRGGBB
    61 alpha_ramp int 0 : fade the alpha in from column value to column value2, transparent before it
    62 swirl int 0 : swirl around the centre by value tenths of a degree
    63 font_slot int 0 : select this font slot for draw_text, then go on with the next operation (with no operation slot 0 is selected)
    64 draw_text int 0 : write text at (left, top) with the current font slot, then go on; value 1..10 outlines it that wide, above 10 shadows it by value - 10
    65 copy_all int 0 : copy the rectangle and the layer settings into the destination
    66 copy int 0 : copy the rectangle into the destination
    67 swap int 0 : swap source and destination (order, name, x and y); no source rectangle
    68 swap_all int 0 : swap as swap and also visible, alpha, rule progress and softness and blend mode
    69 sprite int 0 : paste the source as a renderer sprite and redraw the whole picture
    70 capture int 0 : capture the screen into the source
3 layer_delete : Delete a layer, or a layer set with everything below it.
    0 path text,req 0 : layer path below "W0"; a trailing / names a layer set
    1 number int 0 : number appended to the path as ".N"
4 layer_get : Read one field, child or pixel of a layer into a variable.
    0 path text,req 0 : layer path below "W0"; a trailing / names a layer set
    1 number int 0 : number appended to the path as ".N"
    33 var var,req 0 : variable that receives the value (0 or empty text when the layer is missing)
    2 exists int 0 : read 1 when the layer exists
    3 visible int 0 : read the visibility switch
    4 alpha int 0 : read the opacity 0..256
    5 x int 0 : read the left edge in the parent
    6 y int 0 : read the top edge in the parent
    7 order int 0 : read the order among the siblings
    9 rule_progress int 0 : read the rule transition progress
    10 rule int 0 : read the rule layer path (text)
    11 rule_vague int 0 : read the rule transition softness
    12 blend int 0 : read the blend mode
    13 width int 0 : read the width
    14 height int 0 : read the height
    15 scale_x int 0 : read the renderer horizontal scale
    16 scale_y int 0 : read the renderer vertical scale
    17 renderer_value3 int 0 : read renderer value 3
    18 renderer_value4 int 0 : read renderer value 4
    19 renderer_value5 int 0 : read renderer value 5
    20 texture int 0 : read 0 for a plain CPU layer, 1 for renderer textures, 2 for an animated model
    21 pointer_color int 0 : read the colour 0xRRGGBB under the pointer (or point_x, point_y) of window N = this value; -1 outside
    22 pointer_alpha int 0 : read the alpha under the pointer (or point_x, point_y) of window N = this value; -1 outside
    23 pointer_pixel int 0 : read the pixel 0xAARRGGBB under the pointer (or point_x, point_y) of window N = this value; -1 outside
    24 color int 0 : read the colour 0xRRGGBB at (point_x, point_y) in the layer, both required; -1 outside
    25 bounds int 0 : read an edge of the box of pixels whose alpha exceeds point_y: point_x 1 top, 2 bottom, 3 left, 4 right; -1 when none
    26 extra1 int 0 : read the first free value; with find_child, the first free value to look for
    27 extra2 int 0 : read the second free value; with find_child, the second free value to look for
    28 find_child int 0 : read the position (from the top, 1 first) of the first child from position on whose free values match extra1 and extra2; -1 when none
    29 child_count int 0 : read the number of children of a layer set
    30 child_name int 0 : read the name of the child at position (text)
    31 child_is_set int 0 : read 1 when the child at position is a layer set
    32 position int 0 : child position counted from the top child (1), default 1
    34 point_x int 0 : x of the point read by the pixel queries; for bounds, the edge to read
    35 point_y int 0 : y of the point read by the pixel queries; for bounds, the alpha threshold
26 font : Set the current font slot and its text drawing settings.
    0 slot int,op 0 : font slot 0..7 that this and later text commands use (default 0)
    1 font int,op 0 : font number, 1..number of installed fonts
    2 face text 0 : font face name (unchanged when no installed font has it)
    3 smooth int,op 0 : 1 draws glyphs at four times the size and smooths them
    4 color1 int,op 25 : first colour of the gradient, 0xRRGGBB
    5 color2 int,op 25 : second colour of the gradient, 0xRRGGBB
    6 gradient int,op 8 : gradient pattern, 0..8 (0 plain colour1, 1 colour1 above colour2)
    7 direction int,op 8 : writing direction 0..3 (quarter turns), up to 8 accepted
    8 ink_only int,op 3 : 1 draws the glyph ink only, 0 fills the glyph box with black too
    9 size int,op 12 : glyph width and font height in pixels, 0..256
    10 height int,op 12 : drawn glyph height in pixels, 0..256
    11 bold int,op 3 : 1 draws bold glyphs
27 font_get : Read a font setting, a font's name or the size of a character into a variable.
    17 text text 0 : text whose first character char_width and char_height measure
    18 var var,req 0 : variable that receives the value
    0 font int 0 : font number read by face and not_japanese (default the current slot's font)
    1 face int 0 : with 1, read the face name of the font (text)
    2 smooth int 0 : read the smoothing switch of slot 0
    3 color1 int 0 : read the first gradient colour of slot 0
    4 color2 int 0 : read the second gradient colour of slot 0
    5 gradient int 0 : read the gradient pattern of slot 0
    6 direction int 0 : read the writing direction of slot 0
    7 ink_only int 0 : read the ink-only switch of slot 0
    8 size int 0 : read the glyph size of slot 0
    9 height int 0 : read the glyph height of slot 0
    10 bold int 0 : read the bold switch of slot 0
    11 font_count int 0 : with 1, read the number of installed fonts
    13 not_japanese int 0 : with 1, read 1 when the font is not a Japanese font, else 0
    14 char_width int 0 : read the advance width of the first character of text in the current slot
    15 char_height int 0 : read the height of the first character of text in the current slot
)";

}  // namespace qn::definitions
