// Loading a layer's CG from an image file: the lookup of the file by name and suffix, the
// choice of decoder by the file's type, and what the record takes over after a decode.
#pragma once

#include <cstdint>
#include <string>

namespace qn {

struct NodeState;

struct ImageFileMatch {
    std::string name;  // the name the file was found under, in the pipeline's form
    uint8_t type = 0;  // ResourceType code: the decoder to use
};

// Finds the file of an image name: a name that ends in one of the image suffixes (".bmp",
// ".png", ".jpg", ".gif", ".psb", ".webp") is searched as it is, any other name (one ending
// in ".qcg" too) with each suffix of the configured image order appended in turn. The type
// is the one an archive entry stores for itself, or a loose file's suffix type.
// 0 found, 1 not found, -1 failure (reported).
int findImageFile(const char* name, ImageFileMatch& match);

// Reads `fileName` through the pipeline and decodes it by `type` into the record's CG (width,
// height, pixels; hasAlpha is set when the picture's alpha channel is to be used). A model
// file (.psb) gives a 2 × 2 CG without being read. 0, or -1 after a report; the record keeps
// its previous CG when the decode fails.
int decodeImage(NodeState& record, const char* fileName, uint8_t type);

// The record's CG from the image `fileName`: blank for an empty name or a file that is not
// found; otherwise decoded, with the loaded size noted, alpha-0 pixels set to
// TRANSPARENT_FILL and the tone-adjusted copy dropped. 0, or -1 after a report.
int loadCg(NodeState& record, const char* fileName);

}  // namespace qn
