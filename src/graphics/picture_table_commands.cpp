/*
 * Script commands that attach a picture table file to a layer, drop it, or read its header values.
 * pictureTableCommand reads the file through readTable, which checks and unscrambles it into the
 * record's pictureTable, and when an entry is given, showEntry decodes that entry's JPEG parts
 * into the record's base CG. The delete command clears the attached buffer; the get command stores
 * the count or one header value in an integer variable. Each command decodes its arguments and
 * resolves its layer through namedLayer first; bindPictureTableCommands registers all three.
 */
#include "graphics/picture_table_commands.h"

#include <algorithm>
#include <cstring>

#include "definitions/command_numbers.h"
#include "graphics/decode_jpeg.h"
#include "graphics/layer_command.h"
#include "graphics/layer_edits.h"
#include "graphics/picture_table.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/variables.h"
#include "resource/file_pipeline.h"
#include "resource/script_paths.h"

namespace qn {

namespace {

// The three commands name their layer alike.
constexpr int kPathArgument = command::picture_table::kPath;
// A renumbered path argument in either of the other commands stops the build.
static_assert(command::picture_table_delete::kPath == kPathArgument &&
              command::picture_table_get::kPath == kPathArgument);

// Taken by length, so the argument text need not be terminated.
std::string argumentText(int k) {
    const int p = args.position(k);
    return std::string(args.argText[p], args.argTextLength[p]);
}

// The layer the path argument names, or null after NoSuchItem (or a path error) was reported.
TaskNode* namedLayer(int slot) {
    const NamedLayer layer = findNamedLayer(kPathArgument, -1);
    if (!layer.ok) return nullptr;
    // A node found in the tree but without a record counts as missing too.
    if (!layer.node || !layerState(layer.node)) {
        reportScriptError(ErrorCode::NoSuchItem, Severity::Stop, commandDefinitions.commandName(slot),
                          layer.path.c_str());
        return nullptr;
    }
    return layer.node;
}

// A non-owning view, valid only while the FileBuffer keeps its data.
std::span<uint8_t> bytesOf(const FileBuffer& file) { return {file.data, static_cast<size_t>(file.size)}; }

// The table file read cache-first and checked, its entries unscrambled. -1 after a report.
int readTable(const std::string& name, FileBuffer& table) {
    if (readResource(name.c_str(), table, SearchOrder::CacheFirst) != 0)
        return reportScriptError(ErrorCode::FileUnreadable, Severity::Stop, name.c_str());
    PictureTableHeader header;
    if (!readPictureTableHeader(bytesOf(table), header)) {
        // A rejected file is dropped, so the layer is left with no table rather than an unchecked
        // one.
        table = FileBuffer{};
        return reportScriptError(ErrorCode::FileUnreadable, Severity::Stop, name.c_str());
    }
    // Unscrambled once on attach; showEntry then decodes the parts directly.
    unscramblePictureTable(bytesOf(table));
    return 0;
}

// Shows entry `index` in the layer: the first part's colours, every pixel opaque, and with
// second parts their grey values as alpha. -1 after a report.
int showEntry(TaskNode* node, NodeState& record, const std::string& name, uint32_t index) {
    PictureTableHeader header;
    // The result is not checked: the attached table was accepted when readTable read it.
    readPictureTableHeader(bytesOf(record.pictureTable), header);
    const PictureTableEntry entry = pictureTableEntry(bytesOf(record.pictureTable), index);
    DecodedImage colour;
    colour.fileName = name.c_str();
    if (decodeJpeg(entry.first.data(), entry.first.size(), colour) != 0) return -1;
    DecodedImage alpha;
    alpha.fileName = name.c_str();
    if (header.hasSecondParts) {
        const bool decoded = decodeJpeg(entry.second.data(), entry.second.size(), alpha) == 0;
        // The alpha picture must have the colour's size; a failed decode returns -1 with no
        // further report here, while a size mismatch reports FileUnreadable.
        if (!decoded || alpha.cg.width != colour.cg.width || alpha.cg.height != colour.cg.height) {
            releaseCg(&colour.cg);
            releaseCg(&alpha.cg);
            return decoded ? reportScriptError(ErrorCode::FileUnreadable, Severity::Stop, name.c_str()) : -1;
        }
    }
    CgBuffer& cg = record.baseBuffer;
    // The base CG is kept when its size matches and it has pixels; otherwise it is allocated anew.
    if ((cg.width != colour.cg.width || cg.height != colour.cg.height || !cg.pixels) &&
        allocateCg(&cg, colour.cg.width, colour.cg.height) != 0) {
        releaseCg(&colour.cg);
        releaseCg(&alpha.cg);
        return -1;
    }
    const size_t pixels = size_t(cg.width) * size_t(cg.height);
    std::memcpy(cg.pixels, colour.cg.pixels, pixels * 4);
    // Alpha comes from the first (blue) byte of each grey pixel, or is 255 without second parts.
    for (size_t i = 0; i < pixels; ++i) cg.pixels[i * 4 + 3] = header.hasSecondParts ? alpha.cg.pixels[i * 4] : 255;
    releaseCg(&colour.cg);
    releaseCg(&alpha.cg);
    // Both the drawn and the loaded size follow the entry.
    record.width = record.loadedWidth = cg.width;
    record.height = record.loadedHeight = cg.height;
    record.hasAlpha = header.hasSecondParts ? 1 : 0;
    markLayerPixelsChanged(node);
    return 0;
}

}  // namespace

int pictureTableCommand() {
    if (decodeArguments(command::kPictureTable) != 0) return -1;
    TaskNode* node = namedLayer(command::kPictureTable);
    if (!node) return -1;
    NodeState& record = *layerState(node);
    // The old table goes first, so after any later failure the layer has none.
    record.pictureTable = FileBuffer{};
    const std::string name = commandFileName(argumentText(command::picture_table::kFile));
    if (!staysInside(commandDefinitions.commandName(command::kPictureTable), name)) return -1;
    if (readTable(name, record.pictureTable) != 0) return -1;
    if (!args.given(command::picture_table::kEntry)) return 0;
    PictureTableHeader header;
    readPictureTableHeader(bytesOf(record.pictureTable), header);
    // An empty table stays attached and nothing is shown.
    if (header.count == 0) return 0;
    const int64_t wanted = args.argValue[args.position(command::picture_table::kEntry)];
    // Entry clamped into range: with count 5, entry 9 shows entry 4 and -3 shows entry 0.
    const auto index = static_cast<uint32_t>(std::clamp<int64_t>(wanted, 0, int64_t(header.count) - 1));
    return showEntry(node, record, name, index);
}

int pictureTableDeleteCommand() {
    if (decodeArguments(command::kPictureTableDelete) != 0) return -1;
    TaskNode* node = namedLayer(command::kPictureTableDelete);
    if (!node) return -1;
    // The base CG keeps whatever entry was shown last.
    layerState(node)->pictureTable = FileBuffer{};
    return 0;
}

int pictureTableGetCommand() {
    if (decodeArguments(command::kPictureTableGet) != 0) return -1;
    TaskNode* node = namedLayer(command::kPictureTableGet);
    if (!node) return -1;
    PictureTableHeader header;
    const FileBuffer& table = layerState(node)->pictureTable;
    // Without a table, or with a header that fails the check, every queried value is 0.
    const bool attached = table.data && readPictureTableHeader(bytesOf(table), header);
    const int64_t values[] = {header.count, header.valueA, header.valueB, header.valueC};
    const int selectors[] = {command::picture_table_get::kCount, command::picture_table_get::kValueA,
                             command::picture_table_get::kValueB, command::picture_table_get::kValueC};
    // Only the first given selector, in the order count, A, B, C, is stored.
    for (int i = 0; i < 4; ++i) {
        if (!args.given(selectors[i])) continue;
        const int p = args.position(command::picture_table_get::kVar);
        return setIntElement(args.argVariable[p], args.argElement[p], attached ? values[i] : 0) == 0 ? 0 : -1;
    }
    return 0;
}

void bindPictureTableCommands() {
    bindCommand(command::kPictureTable, pictureTableCommand);
    bindCommand(command::kPictureTableDelete, pictureTableDeleteCommand);
    bindCommand(command::kPictureTableGet, pictureTableGetCommand);
}

}  // namespace qn
