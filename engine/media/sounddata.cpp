#include "engine/media/sounddata.h"

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/media/oggfilesource.h"
#include "engine/media/oggmemsource.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The file's first `size` bytes, read into memory; the file is closed.
TOggMemSource* ReadWhole(TFile* file, long size) {
    FileSeek(file, 0, kSeekStart);
    const auto wanted = static_cast<uint32_t>(
        std::clamp<long>(size, 0, static_cast<long>(TSoundData::kMaxFileInMemory)));
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[wanted]);
    const int got = FileRead(file, bytes.get(), static_cast<int>(wanted));
    FileClose(file);
    return new TOggMemSource(std::move(bytes), static_cast<uint32_t>(got > 0 ? got : 0));
}

} // namespace

void TSoundData::TDecoderDeleter::operator()(OggVorbis_File* decoder) const {
    ov_clear(decoder);
    delete decoder;
}

TSoundData::~TSoundData() = default;

bool TSoundData::Load(TFile* file, bool fromFile) {
    // The decoder sees the pages alone: what follows them would cost it more than they do.
    const long end = TOggFileSource::EndOfPages(file);
    if (end == 0) {
        if (!fromFile) {
            FileClose(file);
        }
        Log("OGG file could not be opened");
        return false;
    }
    auto* decoder = new OggVorbis_File{};
    int opened = 0;
    // A decoder that failed to open leaves its source to the caller.
    if (fromFile) {
        auto* source = new TOggFileSource(file, end);
        opened = ov_open_callbacks(source, decoder, nullptr, 0, TOggFileSource::Callbacks());
        if (opened < 0) {
            delete source;
        }
    } else {
        TOggMemSource* source = ReadWhole(file, end);
        opened = ov_open_callbacks(source, decoder, nullptr, 0, TOggMemSource::Callbacks());
        if (opened < 0) {
            delete source;
        }
    }
    if (opened < 0) {
        delete decoder;
        Log("OGG file could not be opened");
        return false;
    }
    mDecoder.reset(decoder);
    if (const vorbis_info* info = ov_info(decoder, -1)) {
        mRate = static_cast<int32_t>(std::clamp<long>(info->rate, 0, INT32_MAX));
        mChannels = info->channels;
    }
    // The sound device takes nothing else, and the buffers are sized by these.
    const bool playable = mRate >= static_cast<int32_t>(DSBFREQUENCY_MIN) &&
                          mRate <= static_cast<int32_t>(DSBFREQUENCY_MAX) &&
                          (mChannels == 1 || mChannels == 2);
    if (!playable) {
        Log("OGG file %s is damaged: %d Hz, %d channels", mName.CStr(), mRate, mChannels);
        // A file read from disk stays the caller's to close.
        if (fromFile) {
            static_cast<TOggFileSource*>(mDecoder->datasource)->mFile = nullptr;
        }
        mDecoder.reset();
        return false;
    }
    mLength = ov_time_total(decoder, -1);
    if (mLength > 2.0 || fromFile) {
        return true;
    }
    if (!DecodeAll()) {
        mDecoder.reset();
        Log("OGG file could not be opened");
        return false;
    }
    return true;
}

bool TSoundData::DecodeAll() {
    // The length comes from the file: it bounds what is decoded but sizes nothing. The 0.1 s of
    // slack is a float's 0.1.
    const double wanted = (mLength + static_cast<double>(0.1f)) * mChannels * mRate * 2.0;
    if (std::isnan(wanted) || wanted > static_cast<double>(kMaxDecodedBytes)) {
        return false;
    }
    mCapacity = wanted > 0.0 ? static_cast<uint32_t>(wanted) : 0;
    std::vector<uint8_t> block;
    int section = -1;
    uint32_t total = 0;
    while (total < mCapacity) {
        if (total == block.size()) {
            const auto grown = std::max<std::size_t>(kDecodeStep, block.size() * 2);
            block.resize(std::min<std::size_t>(mCapacity, grown));
        }
        const long got = ov_read(mDecoder.get(), reinterpret_cast<char*>(block.data() + total),
                                 static_cast<int>(block.size() - total), 0, 2, 1, &section);
        if (got == OV_HOLE) {
            continue;
        }
        // 0 is the end; any other error ends the data where it broke, keeping what came before.
        if (got <= 0) {
            break;
        }
        total += static_cast<uint32_t>(got);
    }
    // What was decoded and 4 spare bytes, zeroed.
    block.resize(total + 4);
    std::fill(block.end() - 4, block.end(), 0);
    block.shrink_to_fit();
    mPcm = std::move(block);
    mDecoded = total;
    mDecoder.reset();
    return true;
}

void TSoundData::OnStreamEnd(TSoundStream* stream) {
    if (TSoundInstancePtr instance = stream->GetInstance()) {
        // The set's reference may be the last one.
        mInstances.erase(instance);
    }
}
