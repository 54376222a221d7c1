// What the game's fuzz targets with a software display share: the display itself and images
// served from memory. Main thread only.
#pragma once

#include "engine/core/knownfiles.h"
#include "engine/media/dxdisplayhandler.h"
#include "engine/media/renderer.h"
#include "engine/system/medialink.h"
#include "engine/system/platform.h"
#include "platform/directx/standin_directx.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

namespace fuzz_display {

// The platform's main window, the renderer and an off-screen display of that size. The media must
// have been registered (RegisterMedia) before the window system. Aborts when the display did not
// come up.
inline void Start(TPlatform& platform, int width, int height) {
    platform.CreateMainWindow();
    CreateRenderer();
    platform.SetDisplay(width, height, false);
    TRenderer* renderer = TRenderer::Existing();
    if (renderer == nullptr || !renderer->GetDisplayHandler().IsReady()) {
        std::abort();
    }
}

// A PNG file of `width` x `height` pixels of one colour (0xFFRRGGBB), served from memory under
// `name` for the rest of the run. Aborts when it cannot be made.
inline void ServeImage(const char* name, int width, int height, uint32_t colour) {
    static std::list<std::vector<char>> kept;
    standin::TScreenImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
    const std::string path = "/tmp/fuzz_image_" + std::to_string(getpid()) + ".png";
    if (!standin::WritePng(path, image)) {
        std::abort();
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::abort();
    }
    std::vector<char>& bytes = kept.emplace_back();
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + read);
    }
    std::fclose(file);
    std::remove(path.c_str());
    RegisterMemoryFile(name, bytes.data(), static_cast<unsigned>(bytes.size()));
}

} // namespace fuzz_display
