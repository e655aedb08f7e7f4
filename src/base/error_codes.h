// Every error code the engine reports, by what it means. The numbers are fixed: the game's
// error-message file qnbin\qne.qbn keys its texts by them and authors look them up.
#pragma once

#include <cstdint>

namespace qn {

enum class ErrorCode : int32_t {
    // Not an error: the licence notices, shown through the same dialog.
    LicenceNotices = 100000,
    OutOfMemory = 100010,

    // Pictures and sound files: the file's type, and the decoders.
    UnsupportedFileType = 100030,
    BitmapWithoutSignature = 100070,
    BitmapPixelOffset = 100080,
    BitmapCompressed = 100090,
    PictureTooLarge = 100091,
    BitmapTopDown = 100092,
    PngUnreadable = 100200,
    JpegUnreadable = 100210,
    GifUnreadable = 100215,
    PsdUnsupported = 100220,

    // Node paths and creation.
    NoSuchGroup = 100230,
    NoOrderForNewItem = 100240,
    SpaceInName = 100242,
    CutNeedsWidthAndHeight = 100243,
    MenuItemNeedsText = 100260,
    RuleLayerSizeMismatch = 100310,

    // Argument values.
    ArgumentOutOfRange = 101000,
    ArgumentTooSmall = 101010,
    ColourOutOfRangeOrNone = 101020,
    ColourOutOfRange = 101030,

    // Variables.
    TooManyElements = 101100,
    NoElements = 101110,
    TypeMismatch = 101140,
    SystemVariableNotWritable = 101150,
    ArgumentTooLarge = 101210,
    ArgumentNegative = 101220,

    // Layer, sound and task commands.
    LayerNeedsPicture = 101230,
    FontNumberTooLarge = 101240,
    NoSuchItem = 101250,
    ArgumentOnLayerSet = 101280,
    SwapTakesNoSource = 101281,
    RotateTakesNoSource = 101282,
    MosaicTakesNoSource = 101283,
    PixelSwapTakesNoSource = 101284,
    LayerSetNotProcessable = 101291,
    SoundFileOnGroup = 101292,
    GroupNamesNoTask = 101293,
    ArgumentNeedsCoordinates = 101295,
    CopyNeedsDestination = 101296,
    SwapNeedsDestination = 101297,
    DrawNeedsDestination = 101298,

    // Control flow, windows, tasks and movies.
    CommandMisplaced = 101300,
    ValueNotForWindow = 101310,
    NewWindowNeedsTitle = 101320,
    WindowCannotHide = 101330,
    NoSuchTask = 101400,
    SystemTaskNotDeletable = 101420,
    EmptyTextHasNoKind = 101450,
    NoMovieGiven = 101510,
    MovieNotPlayed = 101520,
    NestedTooDeeply = 101600,

    // Message text, fonts and save data.
    MessageTooLong = 102000,
    MessageValueTooLong = 102030,
    FontNotCreated = 102040,
    ArgumentFileUnopened = 102100,
    SaveBlockMissing = 102110,
    SaveTypeMismatch = 102120,
    NoSuchScript = 102130,
    SaveFileNotCreated = 102140,
    SaveNameHasFolder = 102150,
    SaveNameTooLong = 102160,
    SaveBlockAlreadyStaged = 102170,

    // Files and pack files.
    FileUnreadable = 104010,
    FileOutOfMemory = 104030,
    NoSuchFile = 104060,
    DamagedArchiveEntry = 104100,
    TooManyFolders = 104110,
    FoldersTooDeep = 104111,
    ArchiveFormatMismatch = 104120,
    TooManyArchives = 104130,
    TooManyArchiveEntries = 104140,
    DuplicateArchiveEntry = 104150,

    // Compiled scripts and the display.
    ScriptFormatMismatch = 105000,
    FullScreenFailed = 105210,
    ExpandOutOfMemory = 106010,

    // Expressions.
    IndexOutOfRange = 107010,
    WrongIndexCount = 107020,
    NoSuchVariable = 108010,

    // Loading save data.
    SaveFileMalformed = 108030,
    SaveVersionMismatch = 108040,
    PictureIntoVariable = 108050,
    SaveDataTooLarge = 108070,
    SaveDimensionCountMismatch = 108080,
    SaveDimensionSizeMismatch = 108090,
    VariableIntoLayer = 108100,
    SaveLayerMalformed = 108110,

    // Control flow, labels and conversions.
    LoopEndWithoutStart = 108120,
    NoSuchLabel = 108180,
    ConversionNeedsNumberAndText = 108200,
    NotANumber = 108210,
    NotATextVariable = 108220,
    IndirectTargetNotText = 108230,

    // Sound.
    SoundCooperativeLevel = 110010,
    TooManySoundOperations = 110200,

    // Text operations of the variable utility command.
    SubstringStartBeyondEnd = 120010,
    SubstringLengthBeyondEnd = 120020,
    RemoveStartBeyondEnd = 120110,
    RemoveLengthBeyondEnd = 120120,

    TextWhereNumberNeeded = 160010,

    // The engine's own faults and broken compiled data ("[internal error]").
    DamagedData = 900000,
    NoNameGiven = 900020,
    UnknownOpcode = 900030,
    ExpandBufferTooSmall = 900040,
    CommandNotImplemented = 900050,
    VariableNumberBeyondCount = 900070,
    WindowTitleTooLong = 901000,
    ScreenSettingOutOfRange = 901020,
    BadScriptNumber = 901030,
    ArchiveUnopened = 901040,
};

}  // namespace qn
