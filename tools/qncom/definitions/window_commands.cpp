/*
 * Holds the window family of the command table as one raw text. Each unindented line gives a
 * command number, a name and a description. Each indented line under it gives an argument number,
 * a name, a kind with optional flags after a comma, a number and the argument's description. The
 * commands cover windows, menus, the mouse pointer, the tray icon, a Flash movie, sounds, movies
 * and animated character models. The make_commands_doc check parses this text with
 * parseCommandTable under the family name "window", in the same way as the script, layer and file
 * tables.
 */
#include "definitions/command_definitions.h"

namespace qn::definitions {

// Declared extern because a const object at namespace scope otherwise has internal linkage and
// could not be reached from other files. Each argument line carries its own number, so the order
// of the lines does not set the numbering: flash_get lists var first as argument 9, sound_get puts
// var (argument 23) second, and layer_movie has no argument 3. The `_get` commands pair a var
// argument flagged req with one selector per value that can be read. flash_delete, movie_delete
// and layer_movie_delete have no argument lines.
extern const std::string_view kWindowCommands = R"(
# Windows: window 0 is the game window and always exists; windows 1..3 are
# created by the first `window` command that names them.
105 window : Create or change a window: title, size, position, screen mode, menu bar, shape and the other window settings.
    0 window int 28 : window number, 0 is the game window
    1 title text 0 : window title (needed when the command creates the window; an empty title shows as a space)
    2 alpha int 12 : window opacity (256 when the window is created)
    3 visible int 3 : 1 shows the window, 0 hides it
    4 x int 0 : window position on the screen, left edge in pixels
    5 y int 0 : window position on the screen, top edge in pixels
    6 zorder int 5 : 0 normal, 1 always on top, 2 at the bottom, 3 just above window 0 (windows 1..3 only)
    7 width int 0 : client width in pixels (128 when a new window is created without it); ignored in full screen and maximised
    8 height int 0 : client height in pixels (128 when a new window is created without it); ignored in full screen and maximised
    9 fit_width int 0 : windowed only: new client width, at most the monitor width; the height follows the window's aspect
    10 fit_height int 0 : windowed only: new client height, at most the monitor height; the width follows the window's aspect
    11 foreground int 0 : 1 brings the window to the foreground
    12 maximise_box int 0 : windowed only: 1 gives the window a maximise box, any other value removes it
    13 fullscreen int 3 : window 0 only: 1 switches to full screen, 0 back to a window
    14 show_state int 4 : 0 restores the window, 1 minimises it, 2 minimises and hides it
    15 maximise int 0 : any value toggles between maximised and restored
    16 maximise_allowed int 0 : 1 lets the user maximise the window, 0 refuses it (1 for window 0, 0 for the others by default)
    17 minimise_allowed int 0 : 1 lets the user minimise the window, 0 refuses it (1 by default)
    18 close_mode int 5 : close box: 0 only tells the script, 1 asks before ending the game (default), 2 ends the game, 3 closes without ending the game (not for window 0)
    19 flash_count int 0 : flashes the taskbar button this many times
    20 flash_interval int 0 : time between taskbar flashes in ms
    21 layer_set text 0 : path of the layer set the window shows
    22 menu_set text 0 : path of the menu set shown as the menu bar; an empty text removes the menu bar
    23 shape_layer text 0 : window 0 only: layer whose pixels that are not black give the window its outline
    24 click_layer text 0 : layer whose non-zero pixels count a left click on the window
    25 resizable int 0 : window 0 only: 1 lets the user resize the window with its border, 0 fixes the size
106 window_hide : Hide a sub-window.
    0 window int 28 : window number, 1..3 (window 0 cannot be hidden)
107 window_get : Read one value of a window into a variable.
    0 window int 28 : window number
    1 var var,req 0 : variable that receives the value (0 or an empty text for a window that does not exist)
    2 exists int 0 : read 1 when the window exists, else 0
    3 alpha int 0 : read the window's opacity
    4 visible int 0 : read 1 while the window is shown
    5 active int 0 : read 1 while the window is active
    6 title int 0 : read the window title (text variable)
    7 x int 0 : read the left edge of the window on the screen
    8 y int 0 : read the top edge of the window on the screen
    9 width int 0 : read the width of the window's game picture
    10 height int 0 : read the height of the window's game picture
    11 client_width int 0 : read the width of the window's client area
    12 client_height int 0 : read the height of the window's client area
    13 fullscreen int 0 : read 1 while the game window is in full screen
    14 maximised int 0 : read 1 while the game window is maximised
    15 minimised int 0 : read 1 while the window is minimised

# Menus are nodes of the menu tree; a node with children is a sub-menu, and an
# empty caption makes a separator.
62 menu : Create or change a menu item.
    0 path text,req 0 : node path in the menu tree
    1 caption text 0 : item text, needed to create the item; an empty text makes a separator
    2 order int,op 0 : position among its siblings, needed to create the item; -= never goes below 1
    3 shown int 0 : 0 leaves the item out of the menu
    4 enabled int 0 : 0 greys the item out
    5 checked int 0 : 1 puts a check mark on the item
    6 id int 0 : command identifier the item reports when chosen (its low 32 bits)
63 menu_popup : Show a menu set as a pop-up menu at the pointer.
    0 path text,req 0 : path of the menu set whose items the pop-up shows
    1 show int,req 0 : 1 shows the pop-up on the next frame, other values do nothing
64 menu_delete : Delete a menu item, or a menu group with everything below it.
    0 path text,req 0 : node path in the menu tree
65 menu_get : Read one value of a menu item into a variable.
    0 var var,req 0 : variable that receives the value (0 or an empty text for a missing item)
    1 path text,req 0 : node path in the menu tree
    2 caption int 0 : read the item text (text variable)
    3 exists int 0 : read 1 when the item exists, else 0
    4 order int 0 : read the item's order
    5 shown int 0 : read the shown switch
    6 enabled int 0 : read the enabled switch
    7 checked int 0 : read the check mark switch
    8 id int 0 : read the command identifier

69 pointer : Hide, move or reshape the mouse pointer.
    0 hide int 4 : 0 shows the pointer, 1 hides it after a time without use, 2 hides it at once
    1 hide_delay int 0 : time without use in ms before the pointer hides itself
    2 show_on_move int 0 : 1 lets moving the pointer show it again
    3 show_on_button int 0 : 1 lets a mouse button show the pointer again
    4 show_on_wheel int 0 : 1 lets the mouse wheel show the pointer again
    5 x int 0 : moves the pointer to this x of the game picture of window 0
    6 y int 0 : moves the pointer to this y of the game picture of window 0
    7 shape int 0 : system pointer: 1 text beam, 2 wait, 3 cross, 4 up arrow, 5 to 8 sizing (nwse, nesw, we, ns), 9 move, 10 refused, 11 hand, 12 starting, 13 help, other values the arrow
    8 hot_x int 0 : hot spot x of a pointer made from a layer (0 when absent)
    9 hot_y int 0 : hot spot y of a pointer made from a layer (0 when absent)
    10 layer text 0 : layer whose picture becomes the pointer; a path that names nothing does nothing
100 tray : Show or remove the tray icon, with its tip and menu.
    0 visible int,req 0 : 1 shows the tray icon, any other value removes it
    1 tip text 0 : tip text of the icon (63 bytes at most)
    2 icon_layer text 0 : path of a 16 x 16 layer that becomes the icon (the program icon without it); a path that names nothing ends the command
    3 menu_set text 0 : path of the menu set shown when the icon is clicked

# The Flash movie plays in a child window over window 0; where no Flash player
# exists the window stays empty.
22 flash : Set up or play a Flash movie in a child window over the game picture.
    0 file text 0 : movie file, a loose file relative to the game folder
    1 play int 0 : 1 creates the movie window and starts the movie
    2 x int 0 : left edge in game pixels (0 by default)
    3 y int 0 : top edge in game pixels (0 by default)
    4 width int 0 : width in game pixels (the game width by default)
    5 height int 0 : height in game pixels (the game height by default)
    6 option int 0 : a value kept for the script to read back
23 flash_delete : Stop the Flash movie and close its window.
24 flash_get : Read one value of the Flash movie into a variable.
    9 var var,req 0 : variable that receives the value
    0 playing int 0 : read 1 while the movie window exists, else 0
    1 movie_value int 0 : read the integer in the movie's root variable "quarne"
    2 x int 0 : read the left edge in game pixels
    3 y int 0 : read the top edge in game pixels
    4 width int 0 : read the width in game pixels
    5 height int 0 : read the height in game pixels
    6 frame int 0 : read the current frame (0 without a movie window)
    7 option int 0 : read the kept option value (0 without a movie window)
    8 total_frames int 0 : read the movie's frame count (0 without a movie window)

89 sound : Set a sound: its file, playing, fades, positions, volume, pan and frequency.
    0 path text,req 0 : node path in the sound tree
    1 audible int 3 : 1 makes the sound audible, 0 mutes it
    2 file text 0 : sound file name (without suffix: the configured sound order is tried)
    3 play int 0 : 1 plays the sound, any other value stops it
    4 pause int 0 : 1 pauses the sound, any other value resumes it
    5 fade int 0 : fade time in ms of the play or stop (0 when absent)
    6 start_position int 0 : position in ms where playing starts
    7 loop_position int 0 : position in ms where a repeat starts again
    8 end_position int 0 : position in ms where playing ends
    9 play_count int 0 : number of times to play, 0 repeats endlessly
    10 volume int 12 : volume; with play it is the level the fade-in reaches
    11 pan int 14 : pan, 256 is the centre
    12 frequency int 14 : playing frequency
    13 probe int 0 : asks the sound thread about the sound; changes nothing
90 sound_delete : Stop and delete a sound, or a sound group with everything below it.
    0 path text,req 0 : node path in the sound tree
91 sound_get : Read one value of a sound into a variable.
    0 path text,req 0 : node path in the sound tree
    23 var var,req 0 : variable that receives the value (0 or an empty text for a missing sound)
    1 loaded int 0 : read 1 when a file has been given, else 0
    2 audible int 0 : read the audible switch
    3 playing int 0 : read 1 while the sound plays, else 0
    4 paused int 0 : read 1 while the sound is paused
    5 level int 0 : read the current volume level
    6 pan int 0 : read the pan
    7 frequency int 0 : read the frequency
    8 file int 0 : read the file name (text variable)
    9 kind int 0 : read the file kind: 1 Ogg Vorbis, 2 WAV
    10 start_position int 0 : read the start position in ms
    11 loop_position int 0 : read the repeat position in ms
    12 end_position int 0 : read the end position in ms
    13 play_count int 0 : read the number of times to play
    14 passes int 0 : read the number of passes done
    15 position int 0 : read the current position in ms
    16 length int 0 : read the length in ms
    17 channels int 0 : read the channel count
    18 bits int 0 : read the bits per sample
    19 rate int 0 : read the sample rate
    20 amplitude1 int 0 : read the first channel's amplitude at the play cursor (-1 when unknown)
    21 amplitude2 int 0 : read the second channel's amplitude at the play cursor, the only one in mono (-1 when unknown)
    22 data_form int 0 : read the data form: 0 PCM WAV, 1 Ogg, 2 converted WAV

# System movies play in a video window over window 0; layer movies are decoded
# into a layer's picture at 30 frames a second.
70 movie : Play or stop a movie over the game picture, and set its rectangle and volume.
    0 file text 0 : movie file relative to the game folder; without it play uses the last file given
    1 play int 0 : 1 plays the movie, 0 stops it
    2 x int,op 0 : left edge in game pixels (0 when a file is given without it)
    3 y int,op 0 : top edge in game pixels (0 when a file is given without it)
    4 width int,op 0 : width in game pixels (the game width when a file is given without it)
    5 height int,op 0 : height in game pixels (the game height when a file is given without it)
    6 volume int 12 : movie volume, applied at once
71 movie_delete : Stop the movie and close it.
72 movie_get : Read one value of the movie into a variable.
    7 var var,req 0 : variable that receives the value
    0 playing int 0 : read 1 while the movie plays
    1 x int 0 : read the left edge in game pixels
    2 y int 0 : read the top edge in game pixels
    3 width int 0 : read the width in game pixels
    4 height int 0 : read the height in game pixels
    5 volume int 0 : read the movie volume
    6 mpeg_file text 0 : file to probe: read 1 for MPEG-1, 2 for MPEG-2, 255 for another kind, 0 when it cannot be opened
73 layer_movie : Play a Theora movie into a layer's picture.
    0 path text 0 : path below "W0" of the layer that receives the frames
    1 number int 0 : number appended to the path as ".N"
    2 file text 0 : movie file relative to the game folder; without it nothing plays
    4 width int,op 0 : width kept for the queries (the game width when absent)
    5 height int,op 0 : height kept for the queries (the game height when absent)
74 layer_movie_delete : Stop the layer movie.
75 layer_movie_get : Read one value of the movies into a variable.
    5 var var,req 0 : variable that receives the value
    0 playing int 0 : read 1 while the movie over the game picture plays
    1 sample int 0 : read the sound track's sample position of the layer movie (0 when none is loaded)
    2 height int 0 : read the kept movie height
    3 volume int 0 : read the volume of the movie over the game picture
    4 mpeg_file text 0 : file to probe: read 1 for MPEG-1, 2 for MPEG-2, 255 for another kind, 0 when it cannot be opened

# Animated character models live in layers; what the model player makes of the
# values, timeline texts and variable names below belongs to the model files.
12 emote : Control the animated character model held by a layer.
    0 path text,req 0 : path below "W0" of the layer that holds the model
    1 number int 0 : number appended to the path as ".N"
    2 param1 int 0 : model setting in 1/10000 units, sent to entry 214 (5000 after loading)
    3 param2 int 0 : model setting in 1/10000 units, sent to entry 218 (5000 after loading)
    4 param3 int 0 : model setting in 1/10000 units, sent to entry 216 (5000 after loading)
    5 apply int 0 : non-zero sends the five values below to the model (entry 235), 0 clears them (entry 236)
    6 value_a int 0 : first value sent by apply (0 when absent)
    7 value_b int 0 : second value sent by apply (1 when absent)
    8 value_c int 0 : third value sent by apply (1 when absent)
    9 value_d int 0 : fourth value sent by apply (1 when absent)
    10 value_e int 0 : fifth value sent by apply (1 when absent)
    11 trigger int 0 : 1 calls the model's entry 253
    12 timeline text 0 : timeline text for the model, sent when mode is given too
    13 mode int 0 : 1 sends the timeline text with entry 245, any other value with entry 247
    14 duration int 0 : time in ms over which the model variables reach their values (0 when absent)
    15 names var 0 : text array of model variable names, given together with values
    16 values var 0 : real array of the values of those variables
    17 count int 0 : number of name and value pairs to send, at most the size of either array
)";

}  // namespace qn::definitions
