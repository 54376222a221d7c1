// Scripted failures of the stand-ins: a chosen method of a chosen object (or of every object)
// answers a chosen result, once or until cleared. Not part of the Win32 surface.
#pragma once

#include "platform/win32/wintypes.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin::detail {

class TFaultTable {
public:
    void Set(const void* object, std::string method, HRESULT result, bool once) {
        std::lock_guard<std::mutex> hold(mMutex);
        mFaults.push_back(TFault{object, std::move(method), result, once});
        mCount.store(mFaults.size(), std::memory_order_release);
    }

    void Clear() {
        std::lock_guard<std::mutex> hold(mMutex);
        mFaults.clear();
        mCount.store(0, std::memory_order_release);
    }

    // The result scripted for `method` of `object`, if any; a one-time fault is used up.
    // Every call of the stand-ins asks, thousands a frame: with no fault set it takes no lock.
    std::optional<HRESULT> Take(const void* object, const char* method) {
        if (mCount.load(std::memory_order_acquire) == 0) {
            return std::nullopt;
        }
        std::lock_guard<std::mutex> hold(mMutex);
        for (auto it = mFaults.begin(); it != mFaults.end(); ++it) {
            if ((it->object == nullptr || it->object == object) && it->method == method) {
                const HRESULT result = it->result;
                if (it->once) {
                    mFaults.erase(it);
                    mCount.store(mFaults.size(), std::memory_order_release);
                }
                return result;
            }
        }
        return std::nullopt;
    }

private:
    struct TFault {
        const void* object;
        std::string method;
        HRESULT result;
        bool once;
    };
    std::mutex mMutex;
    std::vector<TFault> mFaults;
    // mFaults.size(), read without the lock.
    std::atomic<std::size_t> mCount{0};
};

} // namespace standin::detail
