// The engine's glue to libpng and libjpeg: decoders that read an image through the engine file
// layer into the pixel buffer textures are made from. The buffer is S pixels wide, S the smallest
// power of two not below the larger image side, and as high as the texture's surface: S rows for a
// square one, else the smallest power of two not below the image height. Each pixel is 4 bytes
// blue, green, red, alpha, rows S * 4 bytes apart, the image in the top-left corner. Each decode
// keeps its state to itself; the main thread calls them, as file names are resolved there. A buffer
// goes back through the Free function of the decoder that made it.
#pragma once

#include "engine/core/str.h"

#include <cstddef>
#include <cstdint>

// The largest image a texture takes (8192 x 8192) stored without compression is 256 MB; with room
// for what else an honest file carries, no image file is larger. One past it is refused unread.
constexpr std::size_t kMaxImageFile = std::size_t{288} << 20;

// S for an image of width x height (1 for 1 x 1); sides are at most 2^30.
int ImageBufferSide(int width, int height);
// The rows of the buffer for an image of `height` in a buffer of `side`.
int ImageBufferRows(int side, int height, bool square);
// An S x rows buffer for an image of width x height in its top-left corner, 0 outside the image;
// the image's own pixels are left for the decoder, which writes every one of them. Null when the
// size does not fit or the memory cannot be had. Released with std::free, as both Free functions
// do.
uint32_t* AllocateImageBuffer(int side, int rows, int width, int height);

// False for a missing, damaged or truncated file, one past kMaxImageFile, and for an image with a
// side above `maxSide`, which is refused before any pixel buffer is made; width and height then
// still receive the size the header gives, and are left alone on every other failure. Pixels of
// the buffer the image does not cover are 0. `hasAlpha`: the file's colour type carries alpha (for
// palette images also a transparency chunk; not for RGB or grey images keyed by one). Decoding
// ends with the last row the header declares: what follows it in the file is not read.
bool LoadPngImage(const str& path, int maxSide, bool square, uint32_t** pixels, int* width,
                  int* height, int* side, bool* hasAlpha);
void FreePngPixels(uint32_t* pixels);

// As LoadPngImage; every image pixel has alpha 255, the rest of the buffer is 0. A file that ends
// early inside the image data still loads, the missing part filled by the library.
bool LoadJpegImage(const str& path, int maxSide, bool square, uint32_t** pixels, int* width,
                   int* height, int* side);
void FreeJpegPixels(uint32_t* pixels);
