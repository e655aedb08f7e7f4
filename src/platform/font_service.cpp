// Fonts through fontconfig (which families exist, and where their files are) and FreeType
// (metrics, flags and one-bit glyphs). Used by the interpreter thread only.
#include "platform/font_service.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace qn {

namespace {

// Windows Japanese faces that games name, and the installed families drawn in their place
// (the IPA fonts keep the same advances and line heights).
struct FaceAlias {
    const char* windowsName;
    const char* family;
};
constexpr FaceAlias kFaceAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
};

struct FaceFile {
    std::string path;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    int width = FC_WIDTH_NORMAL;
};

struct FamilyFaces {
    FaceFile regular;
    FaceFile bold;
    bool thickenForBold = false;  // the family has no bold face: bold thickens the regular one
};

struct OpenFace {
    std::string path;
    int index = 0;
    FT_Face face = nullptr;
};

struct FontService {
    FT_Library library = nullptr;
    bool fontconfigStarted = false;
    bool enumerated = false;
    std::vector<FontFamilyInfo> families;
    std::vector<FamilyFaces> faces;   // parallel to `families`; an alias carries its family's faces
    std::vector<OpenFace> openFaces;  // opened on first use and kept

    ~FontService() {
        for (OpenFace& open : openFaces) FT_Done_Face(open.face);
        if (library) FT_Done_FreeType(library);
        // fontconfig keeps its configuration until told to let it go.
        if (fontconfigStarted) FcFini();
    }
};

FontService& service() {
    static FontService state;
    return state;
}

FT_Library library() {
    FontService& state = service();
    if (!state.library && FT_Init_FreeType(&state.library) != 0) state.library = nullptr;
    return state.library;
}

// The face closest to the wanted weight: upright before slanted, normal width before
// condensed or expanded, then the nearest weight; the file name settles the rest so that the
// choice does not depend on the order fontconfig lists files in.
const FaceFile& closestFace(const std::vector<FaceFile>& files, int weight) {
    auto rank = [weight](const FaceFile& file) {
        return std::make_tuple(file.slant != FC_SLANT_ROMAN, std::abs(file.width - FC_WIDTH_NORMAL),
                               std::abs(file.weight - weight), file.path, file.index);
    };
    const FaceFile* best = &files.front();
    for (const FaceFile& file : files) {
        if (rank(file) < rank(*best)) best = &file;
    }
    return *best;
}

// Fixed pitch as the font says it, or when the Latin letters of very different widths and a
// digit all advance alike (CJK fonts with half-width Latin do not set the fixed-pitch flag).
bool hasFixedPitch(FT_Face face) {
    if (FT_IS_FIXED_WIDTH(face)) return true;
    FT_Fixed first = -1;
    int sampled = 0;
    for (char32_t character : {U'i', U'l', U'M', U'W', U'0'}) {
        FT_UInt glyph = FT_Get_Char_Index(face, character);
        FT_Fixed advance = 0;
        if (glyph == 0 || FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) continue;
        if (first >= 0 && advance != first) return false;
        first = advance;
        ++sampled;
    }
    return sampled >= 2;
}

// The Japanese code page bit of the OS/2 table (what Windows derives its character sets from);
// a font without code page bits is Japanese when it has kana and kanji.
bool isJapanese(FT_Face face) {
    constexpr FT_ULong kJapaneseCodePage = 1u << 17;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version >= 1 && os2->version != 0xFFFF) return (os2->ulCodePageRange1 & kJapaneseCodePage) != 0;
    return FT_Get_Char_Index(face, U'あ') && FT_Get_Char_Index(face, U'ア') && FT_Get_Char_Index(face, U'漢');
}

void enumerateFamilies(FontService& state) {
    state.enumerated = true;
    state.fontconfigStarted = FcInit();
    if (!state.fontconfigStarted || !library()) return;
    FcPattern* pattern = FcPatternBuild(nullptr, FC_SCALABLE, FcTypeBool, FcTrue, static_cast<char*>(nullptr));
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) return;

    // A font file may give several family names (a condensed face also names its own); the
    // first is the family it belongs to.
    std::map<std::string, std::vector<FaceFile>> byFamily;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        FcChar8* path = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
            FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) != FcResultMatch) {
            continue;
        }
        FaceFile file;
        file.path = reinterpret_cast<const char*>(path);
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &file.index);
        FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &file.weight);
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &file.slant);
        FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &file.width);
        byFamily[reinterpret_cast<const char*>(family)].push_back(std::move(file));
    }
    FcFontSetDestroy(set);

    for (const auto& [name, files] : byFamily) {
        FamilyFaces faces;
        faces.regular = closestFace(files, FC_WEIGHT_REGULAR);
        faces.bold = closestFace(files, FC_WEIGHT_BOLD);
        if (faces.bold.weight < FC_WEIGHT_DEMIBOLD) {
            faces.bold = faces.regular;
            faces.thickenForBold = true;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(state.library, faces.regular.path.c_str(), faces.regular.index, &face) != 0) continue;
        FontFamilyInfo info{name, hasFixedPitch(face), isJapanese(face)};
        FT_Done_Face(face);
        state.families.push_back(info);
        state.faces.push_back(faces);
        for (const FaceAlias& alias : kFaceAliases) {
            if (name != alias.family) continue;
            info.name = alias.windowsName;
            state.families.push_back(info);
            state.faces.push_back(faces);
        }
    }
}

FT_Face openFace(FontService& state, const FaceFile& file) {
    for (const OpenFace& open : state.openFaces) {
        if (open.path == file.path && open.index == file.index) return open.face;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(state.library, file.path.c_str(), file.index, &face) != 0) return nullptr;
    state.openFaces.push_back({file.path, file.index, face});
    return face;
}

}  // namespace

struct GlyphFont {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    int ascent = 0;         // rows from the top of the cell down to the baseline
    FT_Pos thickening = 0;  // 26.6 pixels added to each stroke for a made-up bold
};

const std::vector<FontFamilyInfo>& installedFontFamilies() {
    FontService& state = service();
    if (!state.enumerated) enumerateFamilies(state);
    return state.families;
}

DesktopFont desktopSansFont() {
    const std::vector<FontFamilyInfo>& families = installedFontFamilies();
    DesktopFont font;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern) return font;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    double pixels = 0;
    if (FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch) font.pixelSize = int(pixels + 0.5);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
        const std::string name = reinterpret_cast<const char*>(family);
        for (const FontFamilyInfo& listed : families) {
            if (listed.name == name) font.family = name;
        }
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return font;
}

GlyphFont* openGlyphFont(const std::string& family, int cellHeight, bool bold) {
    FontService& state = service();
    const std::vector<FontFamilyInfo>& families = installedFontFamilies();
    size_t found = 0;
    while (found < families.size() && families[found].name != family) ++found;
    if (found == families.size()) return nullptr;
    const FamilyFaces& faces = state.faces[found];
    FT_Face face = openFace(state, bold ? faces.bold : faces.regular);
    if (!face) return nullptr;

    // Windows scales a font so that its ascent and descent (the OS/2 "Windows" metrics, which
    // bound every glyph) fill the requested height; the em is the matching share of it.
    FT_Long above = face->ascender;
    FT_Long below = -face->descender;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        above = os2->usWinAscent;
        below = os2->usWinDescent;
    }
    if (above + below <= 0) return nullptr;
    const FT_Long height = cellHeight < 1 ? 1 : cellHeight;

    auto* font = new GlyphFont;
    font->face = face;
    if (FT_New_Size(face, &font->size) != 0) {
        delete font;
        return nullptr;
    }
    FT_Activate_Size(font->size);
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    // FreeType refuses an em below one pixel, which a tall font at a tiny height would ask for.
    request.height = std::max<FT_Long>(64, height * 64 * face->units_per_EM / (above + below));
    if (FT_Request_Size(face, &request) != 0) {
        closeGlyphFont(font);
        return nullptr;
    }
    font->ascent = static_cast<int>((height * above + (above + below) / 2) / (above + below));
    // The thickening FreeType's own synthetic bold uses: a 24th of the em.
    if (bold && faces.thickenForBold)
        font->thickening = FT_MulFix(face->units_per_EM, font->size->metrics.y_scale) / 24;
    return font;
}

void closeGlyphFont(GlyphFont* font) {
    if (!font) return;
    if (font->size) FT_Done_Size(font->size);
    delete font;
}

int drawGlyph(GlyphFont* font, char32_t character, const GlyphCell& cell) {
    const size_t bytes = size_t(cell.stride) * cell.height;
    // The rasteriser sets the bits it covers, so the glyph is drawn as ones on zero and the
    // cell turned over afterwards.
    std::memset(cell.bits, 0, bytes);
    int advance = 0;
    FT_Face face = font->face;
    FT_Activate_Size(font->size);
    const FT_UInt glyph = FT_Get_Char_Index(face, character);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline* outline = &face->glyph->outline;
        if (font->thickening) FT_Outline_EmboldenXY(outline, font->thickening, 0);
        // The bitmap's origin is its bottom-left corner; the pen sits `ascent` rows below the top.
        FT_Outline_Translate(outline, 0, FT_Pos(cell.height - font->ascent) * 64);
        FT_Bitmap target{};
        target.rows = static_cast<unsigned>(cell.height);
        target.width = static_cast<unsigned>(cell.width);
        target.pitch = cell.stride;
        target.buffer = cell.bits;
        target.num_grays = 2;
        target.pixel_mode = FT_PIXEL_MODE_MONO;
        FT_Outline_Get_Bitmap(library(), outline, &target);
        advance = static_cast<int>((face->glyph->advance.x + font->thickening + 32) >> 6);
    }
    for (size_t i = 0; i < bytes; ++i) cell.bits[i] = static_cast<uint8_t>(~cell.bits[i]);
    return advance;
}

}  // namespace qn
