/*
 * Holds two constant tables and gives read-only access to them. kErrorTexts pairs each error code
 * with a Japanese printf template and its English gloss. kSystemErrorTexts is a plain array of
 * Japanese texts indexed by C library error number. errorTexts and systemErrorTexts hand out
 * whole-array spans for the compiler to write out, and errorTextGloss looks up a single code's
 * gloss by binary search. Every lookup depends on the kErrorTexts rows staying in ascending code
 * order. Nothing here changes after compile time, and every string is a literal with static
 * storage, so the returned views and pointers stay valid for the whole run.
 */
#include "definitions/error_texts.h"

#include <algorithm>
#include <iterator>

namespace qn::definitions {

namespace {

// Each text is a printf template that the run time formats with exactly the arguments its
// report passes, so the conversions follow those arguments in number, order and kind: names
// are %s, decoded argument values and their limits are 64-bit (%lld), other numbers are int
// (%d). A code reported without arguments must have no conversion at all, since the run time
// still passes its text through the formatter.
//
// The codes from DamagedData on are the engine's own faults or broken compiled data rather than
// script mistakes, and keep the "[内部エラー]" heading of the built-in texts of that range.
constexpr ErrorTextDefinition kErrorTexts[] = {
    // Images: the file's type, and the decoders. UnsupportedFileType also refuses a sound file of an
    // unknown type; both callers pass the command and the file. The decoders pass the file.
    {ErrorCode::UnsupportedFileType, "[%s]コマンドで指定された\n[%s]ファイルは対応していない形式です。",
     "The [%s] command was given the file [%s], whose type is not supported."},
    {ErrorCode::BitmapWithoutSignature,
     "[%s]\nビットマップファイルの形式が正しくありません。\n(先頭が BM ではありません)",
     "The bitmap file [%s] is malformed (it does not start with BM)."},
    {ErrorCode::BitmapPixelOffset, "[%s]\nビットマップファイルの画像データの位置が正しくありません。",
     "The bitmap file [%s] gives a wrong position for its picture data."},
    {ErrorCode::BitmapCompressed, "[%s]\n圧縮されたビットマップファイルには対応していません。",
     "The bitmap file [%s] is compressed; compressed bitmap files are not supported."},
    {ErrorCode::PictureTooLarge, "[%s]\n画像のサイズが大きすぎます。\n幅と高さは 8192 ピクセルまでです。",
     "The picture [%s] is too large; its width and height can be at most 8192 pixels."},
    {ErrorCode::BitmapTopDown, "[%s]\n上から下へ格納されたビットマップファイルには対応していません。",
     "The bitmap file [%s] is stored from top to bottom, which is not supported."},
    {ErrorCode::PngUnreadable,
     "[%s]\nPNGファイルを読み込めませんでした。\nファイルが壊れているか、対応していない形式です。",
     "The PNG file [%s] could not be read: it is damaged or of a kind that is not supported."},
    {ErrorCode::JpegUnreadable,
     "[%s]\nJPEGファイルを読み込めませんでした。\nファイルが壊れているか、対応していない形式です。",
     "The JPEG file [%s] could not be read: it is damaged or of a kind that is not supported."},
    {ErrorCode::GifUnreadable,
     "[%s]\nGIFファイルを読み込めませんでした。\nファイルが壊れているか、対応していない形式です。",
     "The GIF file [%s] could not be read: it is damaged or of a kind that is not supported."},
    {ErrorCode::PsdUnsupported,
     "[%s]\nPhotoshop形式(PSD)のファイルは読み込めません。\n対応している形式で保存し直してください。",
     "[%s]: Photoshop (PSD) files cannot be read; save it again in a supported format."},

    // Node paths and creation: layers, tasks, sounds and menus share the tree rules.
    {ErrorCode::NoSuchGroup, "[%s]グループが\n存在しません。", "The group [%s] does not exist."},
    {ErrorCode::NoOrderForNewItem, "新しく作成する項目の\n並び順が指定されていません。",
     "No order was given for the new item."},
    {ErrorCode::SpaceInName, "[%s]\n名前に空白を含めることはできません。", "[%s]: a name cannot contain spaces."},
    {ErrorCode::CutNeedsWidthAndHeight, "画像を切り取るには\n幅と高さの両方を指定してください。",
     "To cut out part of a picture, give both the width and the height."},
    {ErrorCode::MenuItemNeedsText, "[%s]メニュー項目を作成するには\n表示する文字列の指定が必要です。",
     "Creating the menu item [%s] needs the text it shows."},
    {ErrorCode::RuleLayerSizeMismatch,
     "ルールレイヤのサイズがレイヤのサイズと一致しません。\n\n"
     "レイヤ = %s (%d x %d)\nルールレイヤ = %s (%d x %d)",
     "The rule layer's size does not match the layer's (layer %s, %d x %d; rule layer %s, %d x %d)."},

    // Argument checks: command, argument, the value and its limits.
    {ErrorCode::ArgumentOutOfRange, "[%s]コマンドの[%s]引数の値 %lld が範囲外です。\n(%lld ～ %lld)",
     "The [%s] command's [%s] argument has the value %lld, which is out of range (%lld to %lld)."},
    {ErrorCode::ArgumentTooSmall, "[%s]コマンドの[%s]引数の値 %lld が小さすぎます。\n(%lld 以上)",
     "The [%s] command's [%s] argument has the value %lld, which is too small (at least %lld)."},
    {ErrorCode::ColourOutOfRangeOrNone,
     "[%s]コマンドの[%s]引数の色の値 %lld が範囲外です。\n(0 ～ 0xFFFFFF、または -1)",
     "The [%s] command's [%s] argument has the colour value %lld, which is out of range (0 to 0xFFFFFF, or -1)."},
    {ErrorCode::ColourOutOfRange, "[%s]コマンドの[%s]引数の色の値 %lld が範囲外です。\n(0 ～ 0xFFFFFF)",
     "The [%s] command's [%s] argument has the colour value %lld, which is out of range (0 to 0xFFFFFF)."},

    // Variables.
    {ErrorCode::TooManyElements, "配列の要素数が多すぎます。\n(%d 個まで)",
     "The array has too many elements (at most %d)."},
    {ErrorCode::NoElements, "配列の要素数が正しくありません。\n各次元のサイズには 1 以上を指定してください。",
     "The array's number of elements is wrong: give each dimension a size of 1 or more."},
    {ErrorCode::TypeMismatch,
     "変数の型が一致しません。\n数値と文字列を取り違えているか、この変数には使えない代入です。",
     "Variable types do not match: a number and a string are mixed up, or this variable cannot take this assignment."},
    {ErrorCode::SystemVariableNotWritable, "このシステム変数には\n値を代入できません。",
     "This system variable cannot be assigned a value."},
    {ErrorCode::ArgumentTooLarge, "[%s]コマンドの[%s]引数の値 %lld が大きすぎます。\n(%lld 以下)",
     "The [%s] command's [%s] argument has the value %lld, which is too large (at most %lld)."},
    {ErrorCode::ArgumentNegative, "[%s]コマンドの[%s]引数に\n負の値 %lld は指定できません。",
     "The [%s] command's [%s] argument cannot take the negative value %lld."},

    // Layer, sound and task commands.
    {ErrorCode::LayerNeedsPicture, "[%s]レイヤは存在しません。\nレイヤを作成するには画像ファイルを指定してください。",
     "The layer [%s] does not exist; give a picture file to create a layer."},
    {ErrorCode::FontNumberTooLarge,
     "[%s]コマンドの[%s]引数のフォント番号 %lld が大きすぎます。\n(フォントの数は %lld 個です)",
     "The [%s] command's [%s] argument has the font number %lld, which is too large (there are %lld fonts)."},
    {ErrorCode::NoSuchItem, "[%s]コマンドで指定された\n[%s]が存在しません。",
     "The [%s] command names [%s], which does not exist."},
    {ErrorCode::ArgumentOnLayerSet, "[%s]コマンドの[%s]引数は\nレイヤセットには指定できません。",
     "The [%s] command's [%s] argument cannot be used on a layer set."},
    {ErrorCode::SwapTakesNoSource, "[%s]コマンドの[%s]引数(入れ替え)では\n転送元の範囲を指定できません。",
     "The [%s] command's [%s] argument (swap) cannot take a source area."},
    {ErrorCode::RotateTakesNoSource, "[%s]コマンドの[%s]引数(回転)では\n転送元の範囲を指定できません。",
     "The [%s] command's [%s] argument (rotate) cannot take a source area."},
    {ErrorCode::MosaicTakesNoSource, "[%s]コマンドの[%s]引数(モザイク)では\n転送元の範囲を指定できません。",
     "The [%s] command's [%s] argument (mosaic) cannot take a source area."},
    {ErrorCode::PixelSwapTakesNoSource,
     "[%s]コマンドの[%s]引数(ピクセルの入れ替え)では\n転送元の範囲を指定できません。",
     "The [%s] command's [%s] argument (pixel swap) cannot take a source area."},
    {ErrorCode::LayerSetNotProcessable, "[%s]\nレイヤセットは画像処理の対象に指定できません。",
     "[%s]: a layer set cannot be the target of picture processing."},
    {ErrorCode::SoundFileOnGroup, "[%s]コマンドで\nグループにサウンドファイルを指定することはできません。",
     "The [%s] command cannot give a sound file to a group."},
    {ErrorCode::GroupNamesNoTask, "タスクの指定に\nグループを使うことはできません。",
     "A group cannot be used to name a task."},
    {ErrorCode::ArgumentNeedsCoordinates, "[%s]コマンドの[%s]引数には\n座標の指定が必要です。",
     "The [%s] command's [%s] argument needs coordinates."},
    {ErrorCode::CopyNeedsDestination, "[%s]コマンドの[%s]引数(コピー)には\n転送先の指定が必要です。",
     "The [%s] command's [%s] argument (copy) needs a destination."},
    {ErrorCode::SwapNeedsDestination, "[%s]コマンドの[%s]引数(入れ替え)には\n転送先の指定が必要です。",
     "The [%s] command's [%s] argument (swap) needs a destination."},
    {ErrorCode::DrawNeedsDestination, "[%s]コマンドの[%s]引数(描画)には\n転送先の指定が必要です。",
     "The [%s] command's [%s] argument (draw) needs a destination."},

    // Control flow, windows and tasks. CommandMisplaced names the misplaced command twice, then the
    // command that must enclose it.
    {ErrorCode::CommandMisplaced,
     "[%s]コマンドの位置が正しくありません。\n[%s]コマンドは対応する[%s]コマンドの内側で使ってください。",
     "The [%s] command is in the wrong place: use the [%s] command inside its matching [%s] command."},
    {ErrorCode::ValueNotForWindow, "[%s]コマンドの[%s]引数に\nこのウィンドウでは使えない値 %lld が指定されました。",
     "The [%s] command's [%s] argument was given %lld, a value this window cannot use."},
    {ErrorCode::NewWindowNeedsTitle, "[%s]コマンドで新しいウィンドウを作成するには\nタイトルの指定が必要です。",
     "The [%s] command needs a title to create a new window."},
    {ErrorCode::WindowCannotHide, "[%s]コマンドでは\nウィンドウ %lld を隠すことはできません。",
     "The [%s] command cannot hide window %lld."},
    {ErrorCode::NoSuchTask, "[%s]タスクが\n存在しません。\n\nパス = %s", "The task [%s] does not exist (path %s)."},
    {ErrorCode::SystemTaskNotDeletable, "SYSTEMタスクは削除できません。", "The SYSTEM task cannot be deleted."},
    {ErrorCode::EmptyTextHasNoKind, "文字列が空のため\n文字の種類を調べられません。",
     "The string is empty, so the kind of its character cannot be checked."},
    {ErrorCode::NoMovieGiven, "再生するムービーファイルが\n指定されていません。", "No movie file to play was given."},
    {ErrorCode::MovieNotPlayed, "ムービーを再生できませんでした。", "The movie could not be played."},
    {ErrorCode::NestedTooDeeply, "[%s]コマンドの入れ子が深すぎます。\n(%d 段以上は使えません)",
     "The [%s] command is nested too deeply (%d levels or more are not allowed)."},

    // Message text, fonts and save data.
    {ErrorCode::MessageTooLong, "メッセージの文字列が長すぎます。", "The message text is too long."},
    {ErrorCode::MessageValueTooLong, "メッセージに追加する値の文字列が長すぎます。\n(1024 バイトまで)",
     "The text of a value added to the message is too long (at most 1024 bytes)."},
    {ErrorCode::FontNotCreated, "フォントを作成できませんでした。", "The font could not be created."},
    {ErrorCode::ArgumentFileUnopened, "[%s]コマンドの[%s]引数で指定された\n[%s]ファイルを開けませんでした。",
     "The [%s] command's [%s] argument names the file [%s], which could not be opened."},
    {ErrorCode::SaveBlockMissing, "指定されたデータ番号のデータが\nセーブファイルにありません。",
     "The save file has no data with the given data number."},
    {ErrorCode::SaveTypeMismatch, "セーブデータの変数の型[%s]が\n読み込み先の変数の型と一致しません。",
     "The saved variable's type [%s] does not match the type of the variable it is loaded into."},
    {ErrorCode::NoSuchScript, "[%s]コマンドで指定された\n[%s]スクリプトが存在しません。",
     "The [%s] command names the script [%s], which does not exist."},
    {ErrorCode::SaveFileNotCreated, "セーブファイルを作成できませんでした。", "The save file could not be created."},
    {ErrorCode::SaveNameHasFolder, "セーブファイル名に\nフォルダを含めることはできません。",
     "A save file name cannot contain a folder."},
    {ErrorCode::SaveNameTooLong, "セーブファイル名が長すぎます。\n(32 バイトまで)",
     "The save file name is too long (at most 32 bytes)."},
    {ErrorCode::SaveBlockAlreadyStaged,
     "[%s]コマンドの[%s]引数で指定された\nデータ番号 %d は既に保存待ちになっています。",
     "The [%s] command's [%s] argument gives data number %d, which is already waiting to be saved."},

    // Compiled scripts and the display.
    {ErrorCode::ScriptFormatMismatch,
     "スクリプトの形式が現在の形式と一致しません。\nスクリプトをコンパイルし直してください。",
     "The script's format does not match the current one; compile the scripts again."},
    {ErrorCode::FullScreenFailed, "フルスクリーンへの切り替えに失敗しました。", "Switching to full screen failed."},

    // Expressions.
    {ErrorCode::IndexOutOfRange, "配列の添字が範囲外です。", "An array index is out of range."},
    {ErrorCode::WrongIndexCount, "配列の添字の数が正しくありません。",
     "An array is given the wrong number of indices."},
    {ErrorCode::NoSuchVariable, "存在しない変数が参照されました。", "A variable that does not exist was used."},

    // Loading save data.
    {ErrorCode::SaveFileMalformed, "セーブファイルの形式が正しくありません。", "The save file is malformed."},
    {ErrorCode::SaveVersionMismatch, "セーブファイルのバージョンが一致しません。",
     "The save file's version does not match."},
    {ErrorCode::PictureIntoVariable, "画像のデータを\n変数に読み込むことはできません。",
     "Picture data cannot be loaded into a variable."},
    {ErrorCode::SaveDataTooLarge, "セーブデータのサイズが大きすぎます。", "The save data is too large."},
    {ErrorCode::SaveDimensionCountMismatch, "セーブデータの配列の次元数が\n読み込み先の変数と一致しません。",
     "The saved array's number of dimensions does not match the variable it is loaded into."},
    {ErrorCode::SaveDimensionSizeMismatch, "セーブデータの配列のサイズが\n読み込み先の変数と一致しません。",
     "The saved array's size does not match the variable it is loaded into."},
    {ErrorCode::VariableIntoLayer, "変数のデータを\nレイヤに読み込むことはできません。",
     "Variable data cannot be loaded into a layer."},
    {ErrorCode::SaveLayerMalformed, "セーブデータのレイヤ情報が正しくありません。",
     "The save data's layer information is wrong."},

    // Control flow, labels and conversions.
    {ErrorCode::LoopEndWithoutStart, "ループの終わりに対応する\nループの始まりがありません。",
     "The end of a loop has no matching start."},
    {ErrorCode::NoSuchLabel, "[%s]ラベルが\n存在しません。", "The label [%s] does not exist."},
    {ErrorCode::ConversionNeedsNumberAndText,
     "数値と文字列の変換には\n数値の変数と文字列の変数を 1 つずつ指定してください。",
     "To convert between a number and a string, give one number variable and one string variable."},
    {ErrorCode::NotANumber, "数値に変換できない文字列です。", "The string cannot be converted to a number."},
    {ErrorCode::NotATextVariable, "文字列の操作は\n文字列の変数にしか使えません。",
     "String operations can only be used on string variables."},
    {ErrorCode::IndirectTargetNotText, "文字列の間接参照の対象が\n文字列の変数ではありません。",
     "The target of an indirect string reference is not a string variable."},

    // Sound.
    {ErrorCode::SoundCooperativeLevel, "サウンドデバイスの協調レベルを設定できませんでした。",
     "The sound device's cooperative level could not be set."},
    {ErrorCode::TooManySoundOperations, "サウンドの処理待ちが多すぎます。", "Too many sound operations are waiting."},

    // Text operations of the variable utility command.
    {ErrorCode::SubstringStartBeyondEnd, "文字列の切り出し開始位置が\n文字列の長さを超えています。",
     "The start of the part to cut out lies beyond the string's length."},
    {ErrorCode::SubstringLengthBeyondEnd, "文字列の切り出し文字数が\n文字列の長さを超えています。",
     "The number of characters to cut out goes beyond the string's length."},
    {ErrorCode::RemoveStartBeyondEnd, "文字列の削除開始位置が\n文字列の長さを超えています。",
     "The start of the part to delete lies beyond the string's length."},
    {ErrorCode::RemoveLengthBeyondEnd, "文字列の削除文字数が\n文字列の長さを超えています。",
     "The number of characters to delete goes beyond the string's length."},

    {ErrorCode::TextWhereNumberNeeded,
     "数値と文字列の使い方が正しくありません。\n数値が必要な場所に文字列が使われています。",
     "Numbers and strings are used wrongly: a string is used where a number is needed."},

    // The engine's own faults and broken compiled data.
    {ErrorCode::DamagedData, "[内部エラー]\n\nデータが壊れています。", "[Internal error] The data is damaged."},
    {ErrorCode::NoNameGiven, "[内部エラー]\n\n名前が指定されていません。", "[Internal error] No name was given."},
    {ErrorCode::UnknownOpcode, "[内部エラー]\n\n式に不明な命令が含まれています。",
     "[Internal error] An expression holds an unknown instruction."},
    {ErrorCode::CommandNotImplemented, "[内部エラー]\n\n実装されていないコマンドです。",
     "[Internal error] This command is not implemented."},
    {ErrorCode::VariableNumberBeyondCount, "[内部エラー]\n\n変数番号が変数の数を超えています。",
     "[Internal error] A variable number is beyond the number of variables."},
    {ErrorCode::WindowTitleTooLong, "[内部エラー]\n\nウィンドウのタイトルが長すぎます。\n(128 バイトまで)",
     "[Internal error] The window title is too long (at most 128 bytes)."},
    {ErrorCode::ScreenSettingOutOfRange, "[内部エラー]\n\n画面サイズまたはフレーム処理の設定値が範囲外です。",
     "[Internal error] The screen size or a frame-processing setting is out of range."},
    {ErrorCode::BadScriptNumber, "[内部エラー]\n\nスクリプト一覧のスクリプト番号が正しくありません。",
     "[Internal error] The script number in the script list is wrong."},
};

// Indexed by the C library's error number (Linux numbering).
constexpr std::string_view kSystemErrorTexts[kSystemErrorTextCount] = {
    "エラーはありません。",                              // 0
    "操作は許可されていません。",                        // EPERM
    "ファイルまたはディレクトリが存在しません。",        // ENOENT
    "該当するプロセスが存在しません。",                  // ESRCH
    "関数の呼び出しが割り込まれました。",                // EINTR
    "入出力エラーです。",                                // EIO
    "該当するデバイスまたはアドレスが存在しません。",    // ENXIO
    "引数のリストが長すぎます。",                        // E2BIG
    "実行形式が正しくありません。",                      // ENOEXEC
    "ファイル番号が正しくありません。",                  // EBADF
    "子プロセスが存在しません。",                        // ECHILD
    "リソースが一時的に使用できません。",                // EAGAIN
    "メモリが足りません。",                              // ENOMEM
    "アクセスが拒否されました。",                        // EACCES
    "アドレスが正しくありません。",                      // EFAULT
    "ブロックデバイスが必要です。",                      // ENOTBLK
    "デバイスまたはリソースが使用中です。",              // EBUSY
    "ファイルが既に存在します。",                        // EEXIST
    "デバイスをまたぐリンクはできません。",              // EXDEV
    "該当するデバイスが存在しません。",                  // ENODEV
    "ディレクトリではありません。",                      // ENOTDIR
    "ディレクトリです。",                                // EISDIR
    "引数が正しくありません。",                          // EINVAL
    "システム全体で開いているファイルが多すぎます。",    // ENFILE
    "開いているファイルが多すぎます。",                  // EMFILE
    "デバイスに対して使えない制御操作です。",            // ENOTTY
    "実行中のファイルは変更できません。",                // ETXTBSY
    "ファイルが大きすぎます。",                          // EFBIG
    "デバイスに空き領域がありません。",                  // ENOSPC
    "シークできません。",                                // ESPIPE
    "読み込み専用のファイルシステムです。",              // EROFS
    "リンクが多すぎます。",                              // EMLINK
    "パイプが切断されました。",                          // EPIPE
    "数学関数の引数が定義域の外です。",                  // EDOM
    "数学関数の結果が表せる範囲を超えています。",        // ERANGE
    "リソースのデッドロックが起こるため中止しました。",  // EDEADLK
    "ファイル名が長すぎます。",                          // ENAMETOOLONG
};

}  // namespace

// The span covers the whole array. Its length comes from the number of initializers, so a new row
// is picked up here and by errorTextGloss with no other edit. Row order matters to
// errorTextGloss's binary search, so a new row must go at its code's ascending place, not simply
// at the end.
std::span<const ErrorTextDefinition> errorTexts() { return kErrorTexts; }

// Finds the gloss with a binary search over kErrorTexts, taking O(log n) comparisons, rather than
// a linear scan. A code that is absent gives nullptr, never an empty string, so callers that show
// the gloss in development mode must test for null before formatting it. Because the gloss shares
// the text's conversions, a caller can format it with the same arguments it passed for the text.
const char* errorTextGloss(ErrorCode code) {
    // The projection &ErrorTextDefinition::code compares each row's code field against the key
    // using the default less-than ({}), so no separate key array is needed. This only works if the
    // rows are in ascending code order. A row placed out of order can make the search step past it
    // and miss a code that is really in the table.
    const auto row = std::ranges::lower_bound(kErrorTexts, code, {}, &ErrorTextDefinition::code);
    // lower_bound returns the first row whose code is not less than the key, which may be a larger
    // code. Take a table holding codes A < C. Asking for B lands on row C, and since C != B the
    // result is nullptr. Asking for anything above C yields end(), which is tested first so the
    // dereference never runs. If two rows shared a code, the first of them would win.
    return row != std::end(kErrorTexts) && row->code == code ? row->gloss : nullptr;
}

// The span has kSystemErrorTextCount (37) entries, and an error number is used directly as the
// index: 0 gives the no-error text and 2 gives ENOENT's. The span carries no lookup or bounds
// check. Any error number outside 0..36 has no entry, so callers must compare it against the
// span's size before indexing.
std::span<const std::string_view> systemErrorTexts() { return kSystemErrorTexts; }

}  // namespace qn::definitions
