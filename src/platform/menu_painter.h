// Draws the menus that a backend shows itself (the menu bar, drop-downs and pop-ups) into
// pixels, in the desktop's font: captions with their access key underlined, check marks,
// sub-menu arrows, greyed disabled items, separators and the highlighted item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/font_service.h"
#include "platform/menu_layout.h"

namespace qn {

// Pixels as 0xAARRGGBB words (B, G, R, A in memory), top row first.
struct MenuCanvas {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;

    void resize(int newWidth, int newHeight);
    void fill(const Rect& area, uint32_t colour);
};

class MenuPainter {
public:
    // Opens the desktop's sans-serif font; without one the captions are left out.
    MenuPainter();
    ~MenuPainter();
    MenuPainter(const MenuPainter&) = delete;
    MenuPainter& operator=(const MenuPainter&) = delete;

    const MenuMetrics& metrics() const { return metrics_; }
    int textWidth(const std::string& text);
    TextWidth widthFunction() {
        return [this](const std::string& text) { return textWidth(text); };
    }

    // The bar across the canvas, `highlighted` (-1: none) drawn as open.
    void paintBar(MenuCanvas& canvas, const std::vector<MenuItem>& items, const MenuLayout& layout, int highlighted);
    // A drop-down or pop-up menu filling the canvas.
    void paintDropDown(MenuCanvas& canvas, const std::vector<MenuItem>& items, const MenuLayout& layout,
                       int highlighted);

private:
    // Draws `caption` (with its '&' marks) with its left edge at x, centred in the row `row`.
    void paintCaption(MenuCanvas& canvas, const std::string& caption, int x, const Rect& row, uint32_t colour);

    GlyphFont* font_ = nullptr;
    int cellHeight_ = 0;
    MenuMetrics metrics_;
    std::vector<uint8_t> cellBits_;
};

}  // namespace qn
