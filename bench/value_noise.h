// Value noise for the benchmarks' made-up pictures: clouds and the painted unevenness of large
// areas from broad cells, the brush and paper grain that keeps real artwork from compressing
// like flat colour from cells of a few pixels.
#pragma once

#include <cstdint>

// A fixed pseudo-random value in 0..1 for a lattice point.
inline double latticeValue(uint32_t x, uint32_t y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 0xFFFF;
}

// Lattice values every `cell` pixels, blended smoothly in between.
inline double smoothNoise(int x, int y, int cell) {
    const uint32_t cx = uint32_t(x / cell), cy = uint32_t(y / cell);
    const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = latticeValue(cx, cy) + (latticeValue(cx + 1, cy) - latticeValue(cx, cy)) * sx;
    const double bottom = latticeValue(cx, cy + 1) + (latticeValue(cx + 1, cy + 1) - latticeValue(cx, cy + 1)) * sx;
    return top + (bottom - top) * sy;
}
