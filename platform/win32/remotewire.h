// What crosses the local sockets between processes: a published window's listener and a host
// window read these requests from any process of the user. Not part of the Win32 surface.
#pragma once

#include <cstdint>

namespace standin::detail {

enum : std::uint32_t {
    kRemoteQuery = 1,
    kRemoteRequest = 2,
    // Host windows only: the client size; a window of ours joining the host; a host message.
    kRemoteClientRect = 3,
    kRemoteAttach = 4,
    kRemoteHostMessage = 5,
};

struct TRemoteWire {
    std::uint32_t op;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
    std::uint32_t titleLength; // followed by that many bytes of UTF-8
    std::uint32_t hasTitle;
};

} // namespace standin::detail
