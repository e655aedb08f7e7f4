#include "definitions/command_definitions.h"

namespace qn::definitions {

// Control flow, variables, message text, tasks and the engine switches scripts set.
extern const std::string_view kScriptCommands = R"(
# Commands without a handler of their own.
16 unused16 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
17 unused17 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
18 unused18 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
19 unused19 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
29 unused29 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
30 unused30 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
31 unused31 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
32 unused32 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
33 unused33 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
34 unused34 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
35 unused35 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
36 unused36 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
37 unused37 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
38 unused38 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
39 unused39 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
40 unused40 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
41 unused41 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
59 unused59 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
85 unused85 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
113 unused113 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
114 unused114 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
115 unused115 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
117 unused117 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
118 unused118 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
119 unused119 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
120 unused120 reserved : Not bound to any handler; the run time reports an error if a script reaches it.
0 nop0 : Does nothing.
9 nop9 : Does nothing.
77 nop77 : Does nothing.
80 nop80 : Does nothing.
82 nop82 : Does nothing.
83 nop83 : Does nothing.
84 nop84 : Does nothing.
15 check15 : Only checks its arguments; it has none, so it does nothing.
66 check66 : Only checks its arguments; it has none, so it does nothing.
67 check67 : Only checks its arguments; it has none, so it does nothing.
68 check68 : Only checks its arguments; it has none, so it does nothing.
76 check76 : Only checks its arguments; it has none, so it does nothing.
88 check88 : Only checks its arguments; it has none, so it does nothing.
99 check99 : Only checks its arguments; it has none, so it does nothing.
101 check101 : Only checks its arguments; it has none, so it does nothing.
51 nop : Does nothing (a handler of its own).

# Control flow: the compiler writes these from the language's statements.
42 jump statement : Jump to a label (`jump *label` or `jump expression`).
    0 label raw,req 0 : label name; a constant name is resolved when the script is loaded
43 call statement : Call a label with parameters (`call *label(arguments)`); the routine ends with `return`.
    0 label text,req 0 : label name
    1 i1 int 0 : integer parameter 1
    2 i2 int 0 : integer parameter 2
    3 i3 int 0 : integer parameter 3
    4 i4 int 0 : integer parameter 4
    5 i5 int 0 : integer parameter 5
    6 i6 int 0 : integer parameter 6
    7 i7 int 0 : integer parameter 7
    8 i8 int 0 : integer parameter 8
    9 i9 int 0 : integer parameter 9
    10 i10 int 0 : integer parameter 10
    11 i11 int 0 : integer parameter 11
    12 i12 int 0 : integer parameter 12
    13 i13 int 0 : integer parameter 13
    14 i14 int 0 : integer parameter 14
    15 i15 int 0 : integer parameter 15
    16 i16 int 0 : integer parameter 16
    17 r1 raw 0 : real parameter 1
    18 r2 raw 0 : real parameter 2
    19 r3 raw 0 : real parameter 3
    20 r4 raw 0 : real parameter 4
    21 r5 raw 0 : real parameter 5
    22 r6 raw 0 : real parameter 6
    23 r7 raw 0 : real parameter 7
    24 r8 raw 0 : real parameter 8
    25 r9 raw 0 : real parameter 9
    26 r10 raw 0 : real parameter 10
    27 r11 raw 0 : real parameter 11
    28 r12 raw 0 : real parameter 12
    29 r13 raw 0 : real parameter 13
    30 r14 raw 0 : real parameter 14
    31 r15 raw 0 : real parameter 15
    32 r16 raw 0 : real parameter 16
    33 s1 text 0 : text parameter 1
    34 s2 text 0 : text parameter 2
    35 s3 text 0 : text parameter 3
    36 s4 text 0 : text parameter 4
    37 s5 text 0 : text parameter 5
    38 s6 text 0 : text parameter 6
    39 s7 text 0 : text parameter 7
    40 s8 text 0 : text parameter 8
    41 s9 text 0 : text parameter 9
    42 s10 text 0 : text parameter 10
    43 s11 text 0 : text parameter 11
    44 s12 text 0 : text parameter 12
    45 s13 text 0 : text parameter 13
    46 s14 text 0 : text parameter 14
    47 s15 text 0 : text parameter 15
    48 s16 text 0 : text parameter 16
79 return statement : Return from a call, optionally with values (`return a, b`).
    0 i1 int 0 : integer return value 1
    1 i2 int 0 : integer return value 2
    2 i3 int 0 : integer return value 3
    3 i4 int 0 : integer return value 4
    4 i5 int 0 : integer return value 5
    5 i6 int 0 : integer return value 6
    6 i7 int 0 : integer return value 7
    7 i8 int 0 : integer return value 8
    8 i9 int 0 : integer return value 9
    9 i10 int 0 : integer return value 10
    10 i11 int 0 : integer return value 11
    11 i12 int 0 : integer return value 12
    12 i13 int 0 : integer return value 13
    13 i14 int 0 : integer return value 14
    14 i15 int 0 : integer return value 15
    15 i16 int 0 : integer return value 16
    16 r1 raw 0 : real return value 1
    17 r2 raw 0 : real return value 2
    18 r3 raw 0 : real return value 3
    19 r4 raw 0 : real return value 4
    20 r5 raw 0 : real return value 5
    21 r6 raw 0 : real return value 6
    22 r7 raw 0 : real return value 7
    23 r8 raw 0 : real return value 8
    24 r9 raw 0 : real return value 9
    25 r10 raw 0 : real return value 10
    26 r11 raw 0 : real return value 11
    27 r12 raw 0 : real return value 12
    28 r13 raw 0 : real return value 13
    29 r14 raw 0 : real return value 14
    30 r15 raw 0 : real return value 15
    31 r16 raw 0 : real return value 16
    32 s1 text 0 : text return value 1
    33 s2 text 0 : text return value 2
    34 s3 text 0 : text return value 3
    35 s4 text 0 : text return value 4
    36 s5 text 0 : text return value 5
    37 s6 text 0 : text return value 6
    38 s7 text 0 : text return value 7
    39 s8 text 0 : text return value 8
    40 s9 text 0 : text return value 9
    41 s10 text 0 : text return value 10
    42 s11 text 0 : text return value 11
    43 s12 text 0 : text return value 12
    44 s13 text 0 : text return value 13
    45 s14 text 0 : text return value 14
    46 s15 text 0 : text return value 15
    47 s16 text 0 : text return value 16
44 if statement : Open a condition block (`if condition`).
    0 condition raw,req 0 : runs the block when non-zero
    1 next_branch none 0 : command index of the next `elif`/`else` (0: none)
    2 block_end none 0 : command index of the block's `end`
11 elif statement : Next branch of a condition block (`elif condition`; `else` has no condition).
    0 condition raw 0 : runs the branch when non-zero
    1 next_branch none 0 : command index of the next `elif`/`else` (0: none)
45 leave statement : Leave the innermost condition block (`leave`).
46 leave_blocks statement : Leave n condition blocks (`leave n`).
    0 count int 0 : number of blocks (default 1; 0 or less does nothing)
47 redo statement : Run the n-th enclosing condition block again from its `if` (`redo [n]`).
    0 count int 0 : which enclosing block (default 1)
48 end_if statement : Close a condition block (`end`).
55 loop statement : Open a counted loop (`loop count`, `loop` without end, `while condition`).
    0 unused none 0 : not used
    1 count raw 0 : number of passes; -1 repeats until `break`
    2 loop_end none 0 : command index of the loop's `end`
56 break statement : Leave n counted loops (`break [n]`).
    0 count int 0 : number of loops (default 1; 0 or less does nothing)
57 next statement : Start the next pass of the n-th enclosing loop (`next [n]`).
    0 count int 0 : which enclosing loop (default 1)
58 end_loop statement : End of a counted loop (`end`).

# Variables.
50 int statement : Declare an integer variable at run time (`int name[sizes] = value`).
    0 target raw,req 0 : the variable with its dimensions
    1 value int 0 : initial value of every element
25 real statement : Declare a real variable at run time (`real name[sizes] = value`).
    0 target raw,req 0 : the variable with its dimensions
    1 value raw 0 : initial value of every element
92 str statement : Declare a text variable at run time (`str name[sizes] = value`).
    0 target raw,req 0 : the variable with its dimensions
    1 value text 0 : initial value of every element
53 set statement : Assignment (`name = value`, `name += value`, `name[] = value` fills every element).
    0 target raw,req 0 : the variable or element written; its operator selects the operation
    1 value raw,req 0 : the value
102 varop : Convert, cut and change text variables, resize arrays and reset global variables.
    0 source var,req 0 : the variable element read
    1 dest var 0 : the variable element written (default: the source)
    2 remove int 0 : remove `length` characters from position `start`
    3 substring int 0 : keep `length` characters from position `start`
    4 start int 0 : character position (a double-byte character counts once)
    5 length int 0 : number of characters
    6 convert int 0 : convert between number and text (decimal, "%f" for reals, 0x for hexadecimal)
    7 upper int 0 : ASCII letters to upper case
    8 upper_wide int 0 : upper case, double-byte letters included
    9 lower int 0 : ASCII letters to lower case
    10 lower_wide int 0 : lower case, double-byte letters included
    11 wide int 0 : single-byte characters to their double-byte forms
    12 narrow int 0 : double-byte characters to single-byte forms where one exists
    13 resize int,op 0 : new size of a one-dimensional array
    14 insert int 0 : insert an empty element at this index of a one-dimensional array
    15 remove_at int 0 : remove the element at this index of a one-dimensional array
    16 reset int 0 : reset global variables to their initial values (chosen by the switches below)
    17 reset_int1 int 0 : reset integer variables of group 1
    18 reset_int2 int 0 : reset integer variables of group 2
    19 reset_int3 int 0 : reset integer variables of group 3
    20 reset_int4 int 0 : reset integer variables of group 4
    21 reset_real1 int 0 : reset real variables of group 1
    22 reset_real2 int 0 : reset real variables of group 2
    23 reset_real3 int 0 : reset real variables of group 3
    24 reset_real4 int 0 : reset real variables of group 4
    25 reset_str1 int 0 : reset text variables of group 1
    26 reset_str2 int 0 : reset text variables of group 2
    27 reset_str3 int 0 : reset text variables of group 3
    28 reset_str4 int 0 : reset text variables of group 4
103 varinfo : Read the type of a variable or the kind of a text's first character.
    0 source text,req 0 : the variable examined
    1 var var,req 0 : receives the answer
    2 type int 0 : answer 1 integer, 2 real, 3 text
    3 first_wide int 0 : answer 2 when the text starts with a double-byte character, else 1

# Message text: a text line of the script compiles to `text` and `text_end`.
108 text statement : Append literal text to the message text.
    0 text none,req 0 : the text bytes
112 text_value statement : Append a value to the message text (`{expression}` in a text line).
    0 value raw,req 0 : integer, real or text
81 text_end statement : End of a text unit: the task yields until its next turn.
    0 mark none 0 : two values a save system can read back: unit number (script * 65536 + unit) and source line

# Program, tasks and engine switches.
13 quit : End the program.
    0 restart int 0 : when given, 1 starts the game again after it ends
104 wait : Wait a number of frames or milliseconds; the task yields.
    0 frames int 0 : frames to wait
    1 ms int 0 : milliseconds to wait (used when frames is absent or 0)
28 fps : Frame rate and frame skipping.
    0 fps int 2 : frames per second
    1 skip int 0 : 1 allows skipping frames when the machine is slow
14 switches : Per-command switches.
    3 load_images int 0 : switch 1, consulted by the image loading command (default 1)
49 input : Input switches.
    0 keyboard int 0 : 1 enables keyboard input, 0 disables it
    1 joystick int 0 : 1 enables joystick input, 0 disables it
    2 mouse int 0 : 1 enables mouse input (and shows the pointer), 0 disables it
93 system : System settings: screen saver, background running, screen size, script timers.
    0 screensaver int 0 : 1 suppresses the screen saver while the game runs
    1 background int 0 : 1 keeps scripts running while the window is inactive
    2 width int 0 : game screen width (with height)
    3 height int 0 : game screen height (with width)
    4 timer0 int 0 : 1 runs script timer 0, 0 stops it
    5 timer1 int 0 : 1 runs script timer 1, 0 stops it
    6 timer2 int 0 : 1 runs script timer 2, 0 stops it
    7 timer3 int 0 : 1 runs script timer 3, 0 stops it
52 label_exists : Test whether a label exists.
    0 label text,req 0 : label name
    1 var var 0 : receives 1 when the label exists, else 0
    2 test int 0 : give it to write the answer
60 math : Mathematical and value functions; the first function argument given is computed.
    0 var var,req 0 : receives the result
    1 operand raw 0 : the operand (x)
    2 operand2 raw 0 : the second operand (y)
    3 text text 0 : the text of crc32 and formula
    4 sin int 0 : sine of x (radians)
    5 asin int 0 : arc sine of x
    6 sinh int 0 : hyperbolic sine of x
    7 cos int 0 : cosine of x
    8 acos int 0 : arc cosine of x
    9 cosh int 0 : hyperbolic cosine of x
    10 tan int 0 : tangent of x
    11 atan int 0 : arc tangent of x
    12 atan2 int 0 : arc tangent of x / y with the quadrant (x is the y coordinate)
    13 tanh int 0 : hyperbolic tangent of x
    14 sqrt int 0 : square root of x
    15 abs int 0 : absolute value (integer for an integer x)
    16 exp int 0 : e to the power x
    17 log int 0 : natural logarithm of x
    18 log10 int 0 : decimal logarithm of x
    19 pow int 0 : x to the power y
    20 random int 0 : random integer between x and y, both included
    21 crc32 int 0 : CRC-32 of the text, unsigned
    22 formula int 0 : the text read as an integer formula (+ - * / % and parentheses)
61 depth : Depth placement: four placement values computed from an integer and a real array.
    0 ints var,req 0 : the integer array (elements 1, 2, 4..7 are read)
    1 reals var,req 0 : the real array (elements 3..30 are read, 31..34 written)
94 scripts : Script list query.
    0 name int 0 : answer the name of script `script` (text)
    1 count int 0 : answer the number of scripts
    2 value int 0 : answer the value of script `script`
    3 emote int 0 : answer 1 when the model player is available
    4 script int 0 : script number, 1-based
    5 var var,req 0 : receives the answer
95 task : Create or change a task.
    0 path text 0 : task path (default: the current task)
    1 run int 0 : 1 lets the task run, 0 stops it
    2 allow int 0 : second run switch; both must be 1
    3 order int,op 0 : position among the tasks (higher runs first); results below 1 become 1
    4 i1 int 0 : task integer parameter 1
    5 i2 int 0 : task integer parameter 2
    6 i3 int 0 : task integer parameter 3
    7 i4 int 0 : task integer parameter 4
    8 i5 int 0 : task integer parameter 5
    9 i6 int 0 : task integer parameter 6
    10 i7 int 0 : task integer parameter 7
    11 i8 int 0 : task integer parameter 8
    12 i9 int 0 : task integer parameter 9
    13 i10 int 0 : task integer parameter 10
    14 r1 int 0 : task real parameter 1 (given as an integer)
    15 r2 int 0 : task real parameter 2 (given as an integer)
    16 r3 int 0 : task real parameter 3 (given as an integer)
    17 r4 int 0 : task real parameter 4 (given as an integer)
    18 r5 int 0 : task real parameter 5 (given as an integer)
    19 r6 int 0 : task real parameter 6 (given as an integer)
    20 r7 int 0 : task real parameter 7 (given as an integer)
    21 r8 int 0 : task real parameter 8 (given as an integer)
    22 r9 int 0 : task real parameter 9 (given as an integer)
    23 r10 int 0 : task real parameter 10 (given as an integer)
    34 label text 0 : start the task at this label (creates it when missing)
    35 restore text 0 : restore the task from a snapshot text (see task_get snapshot)
    37 rerun int 0 : run tasks again within this frame (down to `order` when given)
96 task_delete : Delete a task.
    0 path text 0 : task path (default: the current task)
97 task_get : Read a value of a task into a variable; the first selector given is answered.
    0 path text 0 : task path (default: the current task)
    1 var var,req 0 : receives the answer (0, 0.0 or "" when the task does not exist)
    2 exists int 0 : 1 when the task exists
    3 run int 0 : the run switch
    4 allow int 0 : the second run switch
    5 order int 0 : the task's order
    6 script int 0 : name of the current script (text)
    7 script_number int 0 : number of the current script
    8 line int 0 : source line of the command before the current one
    9 caller_script int 0 : script of the outermost call's return point (text)
    10 caller_script_number int 0 : script number of the outermost call's return point
    11 caller_line int 0 : source line of the outermost call
    12 mark int 0 : first value of the last text end (unit number)
    13 mark_line int 0 : second value of the last text end (source line)
    16 block_depth int 0 : open condition blocks
    17 call_depth int 0 : active calls
    18 loop_depth int 0 : open counted loops
    19 snapshot int 0 : snapshot text of the task's position (text)
)";

}  // namespace qn::definitions
