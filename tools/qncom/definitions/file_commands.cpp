#include "definitions/command_definitions.h"

namespace qn::definitions {

// Save data, files, the clipboard, the registry and the system utility command.
// Save data lives in numbered blocks (DNO 1..1024): `save` stages a block and
// writes the staged blocks to a save file or a memory slot, `load` restores one.
extern const std::string_view kFileCommands = R"(
# --- Save data ---
54 load : Restore one saved block from a save file or a memory slot into a variable or a layer.
    0 path text 0 : layer node path; the block must hold a picture, which replaces the layer
    1 number int 0 : number joined to the path with "."
    2 file text 0 : save file name in the save folder, at most 32 bytes without folders (".sd" is added)
    3 memory_slot int 0 : memory slot 0..499 to read instead of a file
    4 dno int,req 16 : data number of the block, 1..1024 (1024 restores every memory slot, from a file only)
    5 var var 0 : variable or element that receives a variable block
86 save : Stage a variable, a group of variables or a layer's picture as a numbered block and write the staged blocks to a save file or a memory slot.
    0 path text 0 : layer node path whose picture is saved
    1 number int 0 : number joined to the path with "."
    2 var int 0 : variable (whole) or element whose value is saved; write it as a variable
    3 file text 0 : save file name in the save folder, at most 32 bytes without folders (".sd" is added); the staged blocks are written to it
    4 memory_slot int 0 : memory slot 0..499 the staged blocks are written to; 99999 stages every memory slot as block 1024
    5 dno int 16 : data number of the block, 1..1024; a number already staged is refused
    6 group1_int int 0 : when given, saves every group-1 integer variable as one block
    7 group1_real int 0 : when given, saves every group-1 real variable as one block
    8 group1_text int 0 : when given, saves every group-1 text variable as one block
    9 group2_int int 0 : when given, saves every group-2 integer variable as one block
    10 group2_real int 0 : when given, saves every group-2 real variable as one block
    11 group2_text int 0 : when given, saves every group-2 text variable as one block
    12 group3_int int 0 : when given, saves every group-3 integer variable as one block
    13 group3_real int 0 : when given, saves every group-3 real variable as one block
    14 group3_text int 0 : when given, saves every group-3 text variable as one block
    15 group4_int int 0 : when given, saves every group-4 integer variable as one block
    16 group4_real int 0 : when given, saves every group-4 real variable as one block
    17 group4_text int 0 : when given, saves every group-4 text variable as one block (with several group switches the highest group and the highest type count)
87 save_discard : Discard every staged save block that has not been written.

# --- Clipboard, files and dialogs ---
5 clipboard : Put a text on the clipboard.
    0 set int,req 0 : must be given (any value) for the text to be copied
    1 text text,req 0 : text put on the clipboard
6 clipboard_get : Read the clipboard's text into a string variable.
    0 text int,req 0 : give it (any value) to read the plain text: its first 1024 bytes without control characters
    1 var var,req 0 : string variable that receives the text
7 file_fields : Read the comma-separated fields of a text file into a string array.
    0 file text,req 0 : file name
    1 var var,req 0 : string array that receives one field per element, from element 0
8 file_field_count : Count the comma-separated fields of a text file.
    0 file text,req 0 : file name
    1 var var,req 0 : variable that receives the number of fields
10 message_box : Show a message box or a text input box.
    0 title text 0 : caption of the box
    1 text text 0 : message text
    2 suppress int 0 : when given, the command shows nothing
    3 input int 0 : when given, shows the text input box instead; a value above 0 limits the input length
    4 ok_cancel int 0 : when given, OK and Cancel buttons
    5 yes_no int 0 : when given, Yes and No buttons
    6 yes_no_cancel int 0 : when given, Yes, No and Cancel buttons
    7 default_button int 0 : 2 makes the second button the default, 3 the third, other values the first
    8 icon int 0 : 1 information, 2 question, 3 exclamation, 4 stop, other values no icon
    9 var var 0 : receives 1 for OK or Yes, 2 for No or the Cancel of OK/Cancel, 3 for the Cancel of Yes/No/Cancel; 1 when the input box is confirmed
    10 text_var var 0 : string variable that receives the text entered in the input box
20 file : File operations: cache a file in memory, save a layer's picture, create a folder, copy, delete or start a file.
    0 file text 0 : file the operations act on (cached, written, copied, deleted or started)
    1 to_file text 0 : destination of the copy
    2 folder text 0 : folder to create, or to remove after the delete
    3 parameters text 0 : command-line parameters of the started file
    4 path text 0 : layer node path whose picture is saved to the file
    5 number int 0 : number joined to the path with "."
    6 format int 0 : picture format: 1 BMP, 2 PNG (default), 3 JPEG, 4 WebP; the suffix is added when missing
    7 quality int 0 : PNG compression 0..9 (default 5), JPEG quality 1..100 (default 90), WebP quality 0..100 or 101 lossless (default 90)
    8 image_cache int 0 : memory-cache group 1..4 that keeps the file as an image
    9 sound_cache int 0 : memory-cache group 1..4 that keeps the file as a sound
    10 make_folder int 0 : when given, creates the folder
    11 copy int 0 : when given, copies the file to the destination, overwriting it
    12 delete int 0 : when given, deletes the file, then removes the folder when one is given
    13 run int 0 : when given, starts the file through the shell with the parameters
    14 run_wait int 0 : when given, starts the file like run and waits until the program ends
21 file_get : Test a file: existence, size or the program associated with it.
    0 disk_path text 0 : path on disk (the existence test reports 1 only for a folder)
    1 resource text 0 : exact resource name, looked up in every source
    2 image text 0 : image name, found with any configured image suffix
    3 sound text 0 : sound name, found with any configured sound suffix
    4 var var,req 0 : variable that receives the answer
    5 exists int 0 : read 1 when the name is found, else 0
    6 size int 0 : read the byte size of the disk file named by the resource argument (0 when missing)
    7 program int 0 : read the program associated with the file into a string variable
78 registry_get : Read a registry value as text.
    0 key text,req 0 : key path starting with the root key name, such as "HKEY_CURRENT_USER\Software\..."
    1 value_name text 0 : name of the value
    2 var var,req 0 : string variable that receives the value's data (at most 1024 bytes); empty or 0 when it cannot be read
98 file_lines : Read the lines of a text file into a string array.
    0 file text 0 : file name
    1 var var 0 : string array that receives one line per element from element 0, each ending with a carriage return
    2 reset_text int 0 : 1 resets the message text at once, with or without a file

# --- Picture tables attached to layers ---
109 picture_table : Attach a picture table file to a layer and optionally show one of its pictures.
    0 path text,req 0 : layer node path
    1 file text,req 0 : picture table file name
    2 entry int 0 : picture to show, from 0 (limited to the table's entries)
110 picture_table_delete : Release a layer's picture table.
    0 path text,req 0 : layer node path
111 picture_table_get : Read a value of a layer's picture table into a variable.
    0 path text,req 0 : layer node path
    1 var var,req 0 : variable that receives the value (0 when the layer has no table)
    2 count int 0 : read the number of pictures
    3 value_a int 0 : read the table's value A
    4 value_b int 0 : read the table's value B
    5 value_c int 0 : read the table's value C

# --- System utility ---
116 system_utility : Run a numbered system service: dialogs, folder listing, tokenizer, registry clean-up, edit control, debug log line.
    0 function int,req 0 : number of the service to run; unknown numbers do nothing
    1 var var 0 : variable or element that receives the service's result
    2 text1 text 0 : first text: a message, file or folder path, registry key, initial file name, log line or the text to split
    3 text2 text 0 : second text: a destination file, the text written, a suffix filter, a registry value name or a dialog title
    5 value1 int 0 : first number: list folders too, an x position or a reference to a string array
    6 value2 int 0 : second number: a y position or a reference to a number array
    7 value3 int 0 : third number: a width or a reference to the tokenizer's comment state
    8 value4 int 0 : fourth number: a height; write it as a variable, whose value is read
)";

}  // namespace qn::definitions
