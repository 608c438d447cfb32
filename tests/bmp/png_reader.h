// A small PNG reader for the reference pictures of the BMP tests: 8-bit-or-less grey, RGB and palette
// images without interlacing, which is all the references use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first, 3 bytes per pixel R, G, B
};

bool ReadPng(const std::string& path, PngImage& out, std::string& error);
