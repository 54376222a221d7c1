#include "platform/dsound/dsound.h"
#include "platform/dsound/standin_dsound.h"
#include "platform/win32/synchapi.h"
#include "platform/win32/winuser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Default flags for every buffer a test makes. The volume and notification tests pass narrower
// flags to show what each control allows: without DSBCAPS_CTRLVOLUME, SetVolume gives
// DSERR_CONTROLUNAVAIL, and without DSBCAPS_CTRLPOSITIONNOTIFY there is no notify interface.
constexpr DWORD kControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                            DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;

// Builds a self-consistent PCM format from rate, channels and bits. For 44100 Hz stereo 16-bit,
// nBlockAlign is 2*16/8 = 4 and nAvgBytesPerSec is 176400, one second of the buffer in
// WriteCursorLeadsTheTenMillisecondsOfData. Tests that want a bad format change one field
// afterwards.
WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits = 16) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

// Samples from the whole 16-bit range, odd and even.
std::vector<std::int16_t> Ramp(std::size_t count, int start = -32000, int step = 61) {
    // Each value is start + i*step, shifted up by 32768, reduced mod 65536 and shifted back, so
    // the ramp wraps within the int16 range. For example, with the defaults, i = 1100 gives -32000
    // + 67100 = 35100, then 67868 % 65536 = 2332, then 2332 - 32768 = -30436. Any start of -32768
    // or more keeps the dividend non-negative.
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] =
            static_cast<std::int16_t>((start + static_cast<int>(i) * step + 32768) % 65536 - 32768);
    }
    return samples;
}

// Polls with a zero timeout, so it never blocks and is true only if the event is already
// signalled.
bool IsSignalled(HANDLE event) {
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// A DirectSound object at priority level on the null device, with a window for it, and the
// buffers a test makes; all released after the test.
class TDirectSoundTest : public testing::Test {
protected:
    // The null device is chosen before DirectSoundCreate so the object opens it rather than an SDL
    // device. A RegisterClassA that fails because an earlier test already registered the class is
    // ignored, since CreateWindowExA only needs the class to exist.
    void SetUp() override {
        standin::UseNullSoundDevice(true);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "DirectSoundTest";
        RegisterClassA(&windowClass);
        mWindow = CreateWindowExA(0, "DirectSoundTest", "sound", WS_POPUP, 0, 0, 64, 64, nullptr,
                                  nullptr, nullptr, nullptr);
        // An ASSERT failing here ends SetUp early, and TearDown still runs, so TearDown checks
        // mSound for null.
        ASSERT_NE(mWindow, nullptr);
        ASSERT_EQ(DirectSoundCreate(nullptr, &mSound, nullptr), DS_OK);
        // Priority level is needed for CreateSoundBuffer and for the primary's SetFormat, as
        // CooperativeLevelAndCaps and PrimaryBufferRecordsTheMixFormat show.
        ASSERT_EQ(mSound->SetCooperativeLevel(mWindow, DSSCL_PRIORITY), DS_OK);
    }

    // Buffers go before the DirectSound object that made them. Faults scripted to last until
    // cleared are removed, and leftover mixed samples are taken so the next test's first Mix
    // starts empty.
    void TearDown() override {
        for (IDirectSoundBuffer* buffer : mBuffers) {
            buffer->Release();
        }
        if (mSound != nullptr) {
            mSound->Release();
        }
        DestroyWindow(mWindow);
        standin::ClearSoundFaults();
        standin::TakeSoundCapture();
        standin::UseNullSoundDevice(false);
    }

    // A secondary buffer, released after the test.
    IDirectSoundBuffer* Make(DWORD rate, WORD channels, DWORD bytes, DWORD flags = kControls) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from a void
        // function. On failure the buffer stays null and is not recorded for release.
        WAVEFORMATEX format = Pcm(rate, channels);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(mSound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        if (buffer != nullptr) {
            mBuffers.push_back(buffer);
        }
        return buffer;
    }

    // A buffer holding exactly `samples`.
    IDirectSoundBuffer* Holding(DWORD rate, WORD channels, const std::vector<std::int16_t>& samples,
                                DWORD flags = kControls) {
        // Each sample is 16 bits, so the size in bytes is twice the vector length. The vector is
        // read as interleaved frames: Ramp(2 * 1000) in stereo is 1000 frames, or 4000 bytes.
        IDirectSoundBuffer* buffer =
            Make(rate, channels, static_cast<DWORD>(samples.size() * 2), flags);
        if (buffer != nullptr) {
            Write(buffer, 0, samples);
        }
        return buffer;
    }

    // Locks with no second region. The lock then ends at the buffer's end, so the size check fails
    // unless offset plus size fits. Callers keep their writes inside the buffer.
    static void Write(IDirectSoundBuffer* buffer, DWORD offset,
                      const std::vector<std::int16_t>& samples) {
        void* audio = nullptr;
        DWORD bytes = 0;
        const auto size = static_cast<DWORD>(samples.size() * 2);
        ASSERT_EQ(buffer->Lock(offset, size, &audio, &bytes, nullptr, nullptr, 0), DS_OK);
        ASSERT_EQ(bytes, size);
        std::memcpy(audio, samples.data(), size);
        ASSERT_EQ(buffer->Unlock(audio, bytes, nullptr, 0), DS_OK);
    }

    // AdvanceSoundDevice is false when no stepped device is open, after the last object is
    // released or on an SDL device. The capture holds two samples per frame, so 1500 frames give
    // 3000 values.
    static std::vector<std::int16_t> Mix(DWORD frames) {
        EXPECT_TRUE(standin::AdvanceSoundDevice(frames));
        return standin::TakeSoundCapture();
    }

    HWND mWindow = nullptr;
    // Tests that release the object themselves set this to null so TearDown skips it.
    IDirectSound* mSound = nullptr;
    std::vector<IDirectSoundBuffer*> mBuffers;
};

// Outside the fixture, so it controls when devices open. Two objects share one device, which stays
// "null" until the last Release and then closes, leaving no device to step.
TEST(DirectSoundCreate, OpensTheOneDeviceWhileObjectsLive) {
    standin::UseNullSoundDevice(true);
    IDirectSound* first = nullptr;
    IDirectSound* second = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &first, nullptr), DS_OK);
    ASSERT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DS_OK);
    EXPECT_EQ(standin::SoundDeviceName(), "null");
    first->Release();
    EXPECT_EQ(standin::SoundDeviceName(), "null");
    second->Release();
    EXPECT_EQ(standin::SoundDeviceName(), "");
    EXPECT_FALSE(standin::AdvanceSoundDevice(100));

    struct TCase {
        const char* name;
        const GUID* device;
        bool aggregated;
        bool scripted;
        HRESULT result;
    };
    // A device GUID other than the default, a non-null outer object, and a fault scripted for
    // DirectSoundCreate each fail. Each failure must leave the out pointer null and no device
    // open.
    const TCase cases[] = {
        {"another device", &IID_IDirectSound, false, false, DSERR_NODRIVER},
        {"aggregation", nullptr, true, false, DSERR_NOAGGREGATION},
        {"scripted", nullptr, false, true, DSERR_ALLOCATED},
    };
    for (const TCase& item : cases) {
        if (item.scripted) {
            standin::SetSoundFault(nullptr, "DirectSoundCreate", item.result);
        }
        IDirectSound* sound = nullptr;
        // Any non-null pointer will do here. It is passed only in the aggregation case, where
        // DSERR_NOAGGREGATION is expected.
        auto* outer = reinterpret_cast<IUnknown*>(&sound);
        EXPECT_EQ(DirectSoundCreate(item.device, &sound, item.aggregated ? outer : nullptr),
                  item.result)
            << item.name;
        EXPECT_EQ(sound, nullptr) << item.name;
        EXPECT_EQ(standin::SoundDeviceName(), "") << item.name;
    }
    EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
    standin::UseNullSoundDevice(false);
}

TEST_F(TDirectSoundTest, CooperativeLevelAndCaps) {
    // A null window, a zero level and 5 are each refused.
    EXPECT_EQ(mSound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    EXPECT_EQ(mSound->SetCooperativeLevel(mWindow, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(mSound->SetCooperativeLevel(mWindow, 5), DSERR_INVALIDPARAM);

    DSCAPS caps{};
    EXPECT_EQ(mSound->GetCaps(&caps), DSERR_INVALIDPARAM) << "dwSize not set";
    caps.dwSize = sizeof caps;
    ASSERT_EQ(mSound->GetCaps(&caps), DS_OK);
    // These rate limits match the boundaries in SecondaryBuffersAreSixteenBitPcm: 100 and 200000
    // are accepted, 99 and 200001 refused.
    EXPECT_EQ(caps.dwMinSecondarySampleRate, 100u);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 200000u);
    EXPECT_NE(caps.dwFlags & DSCAPS_SECONDARY16BIT, 0u);
    EXPECT_EQ(caps.dwFlags & DSCAPS_SECONDARY8BIT, 0u);

    IDirectSound* fresh = nullptr;
    // A second object never given a cooperative level. The fixture's priority level belongs to
    // mSound only, so this one cannot create buffers.
    ASSERT_EQ(DirectSoundCreate(nullptr, &fresh, nullptr), DS_OK);
    WAVEFORMATEX format = Pcm(44100, 2);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kControls, 4096, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(fresh->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(buffer, nullptr);
    fresh->Release();
}

TEST_F(TDirectSoundTest, PrimaryBufferRecordsTheMixFormat) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    // A primary needs no format or size. Asking again returns the same pointer with an added
    // reference, which the Release below drops.
    ASSERT_EQ(mSound->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    IDirectSoundBuffer* again = nullptr;
    ASSERT_EQ(mSound->CreateSoundBuffer(&desc, &again, nullptr), DS_OK);
    EXPECT_EQ(again, primary) << "one primary per DirectSound object";
    again->Release();

    const WAVEFORMATEX format = Pcm(22050, 1, 8);
    ASSERT_EQ(primary->SetFormat(&format), DS_OK);
    // SetFormat records the format byte for byte. The rejected format that follows leaves the
    // recorded 22050 Hz in place.
    const WAVEFORMATEX recorded = standin::SoundMixFormat();
    EXPECT_EQ(std::memcmp(&format, &recorded, sizeof format), 0);
    WAVEFORMATEX odd = Pcm(44100, 2);
    odd.nBlockAlign = 3;
    EXPECT_EQ(primary->SetFormat(&odd), DSERR_BADFORMAT);
    EXPECT_EQ(standin::SoundMixFormat().nSamplesPerSec, 22050u);

    void* audio = nullptr;
    DWORD bytes = 0;
    // The primary is mixed into, not written or played directly.
    EXPECT_EQ(primary->Lock(0, 4, &audio, &bytes, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DSERR_INVALIDCALL);

    // After dropping to normal level, the primary still exists, but changing its format needs
    // priority again.
    ASSERT_EQ(mSound->SetCooperativeLevel(mWindow, DSSCL_NORMAL), DS_OK);
    EXPECT_EQ(primary->SetFormat(&format), DSERR_PRIOLEVELNEEDED);

    desc.dwBufferBytes = 4096;
    // A primary description with a nonzero size is refused.
    EXPECT_EQ(mSound->CreateSoundBuffer(&desc, &again, nullptr), DSERR_INVALIDPARAM);
    // Freed with the DirectSound object.
}

TEST_F(TDirectSoundTest, SecondaryBuffersAreSixteenBitPcm) {
    struct TCase {
        const char* name;
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT result;
    };
    WAVEFORMATEX wrongAlign = Pcm(44100, 2);
    wrongAlign.nBlockAlign = 2;
    WAVEFORMATEX wrongRate = Pcm(44100, 2);
    wrongRate.nAvgBytesPerSec = 44100;
    WAVEFORMATEX notPcm = Pcm(44100, 2);
    notPcm.wFormatTag = 3;
    // Sizes are in bytes: 400 bytes of mono is 200 frames. DSBSIZE_MIN and DSBSIZE_MAX + 1 bracket
    // the accepted sizes.
    const TCase cases[] = {
        {"mono at the lowest rate", Pcm(100, 1), 400, DS_OK},
        {"stereo at the highest rate", Pcm(200000, 2), 800000, DS_OK},
        {"smallest size", Pcm(44100, 2), DSBSIZE_MIN, DS_OK},
        {"below the lowest rate", Pcm(99, 1), 400, DSERR_INVALIDPARAM},
        {"above the highest rate", Pcm(200001, 2), 800000, DSERR_INVALIDPARAM},
        {"8-bit", Pcm(44100, 2, 8), 4096, DSERR_INVALIDPARAM},
        {"3 channels", Pcm(44100, 3), 4096, DSERR_INVALIDPARAM},
        {"not PCM", notPcm, 4096, DSERR_INVALIDPARAM},
        {"block align", wrongAlign, 4096, DSERR_INVALIDPARAM},
        {"bytes per second", wrongRate, 4096, DSERR_INVALIDPARAM},
        {"too small", Pcm(44100, 2), 3, DSERR_INVALIDPARAM},
        {"too large", Pcm(44100, 2), DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
    };
    for (const TCase& item : cases) {
        WAVEFORMATEX format = item.format;
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kControls, item.bytes, 0, &format, {}};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(mSound->CreateSoundBuffer(&desc, &buffer, nullptr), item.result) << item.name;
        EXPECT_EQ(buffer != nullptr, item.result == DS_OK) << item.name;
        if (buffer != nullptr) {
            buffer->Release();
        }
    }
    WAVEFORMATEX format = Pcm(44100, 2);
    // A dwSize one byte short, and a null format, are each refused before anything is created.
    DSBUFFERDESC shortDesc{sizeof(DSBUFFERDESC) - 1, kControls, 4096, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(mSound->CreateSoundBuffer(&shortDesc, &buffer, nullptr), DSERR_INVALIDPARAM);
    DSBUFFERDESC noFormat{sizeof(DSBUFFERDESC), kControls, 4096, 0, nullptr, {}};
    EXPECT_EQ(mSound->CreateSoundBuffer(&noFormat, &buffer, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(TDirectSoundTest, LockGivesTwoRegionsWhenTheRangeWraps) {
    IDirectSoundBuffer* buffer = Holding(44100, 1, Ramp(8)); // 16 bytes
    void* audio1 = nullptr;
    void* audio2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    // 16 bytes locked from 12 for 8 bytes: 4 bytes at the end (samples 6 and 7), then 4 wrapping
    // to the start (samples 0 and 1).
    ASSERT_EQ(buffer->Lock(12, 8, &audio1, &bytes1, &audio2, &bytes2, 0), DS_OK);
    EXPECT_EQ(bytes1, 4u);
    EXPECT_EQ(bytes2, 4u);
    const std::vector<std::int16_t> held = Ramp(8);
    EXPECT_EQ(std::memcmp(audio1, held.data() + 6, 4), 0) << "a region shows what the buffer holds";
    EXPECT_EQ(std::memcmp(audio2, held.data(), 4), 0);
    const std::int16_t written[4] = {1, 2, 3, 4};
    // Writes {1, 2} over samples 6 and 7 and {3, 4} over samples 0 and 1, as the whole-buffer read
    // below checks.
    std::memcpy(audio1, written, 4);
    std::memcpy(audio2, written + 2, 4);
    // Unlock must name the regions in Lock's order, and a second Unlock after a successful one is
    // refused.
    EXPECT_EQ(buffer->Unlock(audio2, bytes2, audio1, bytes1), DSERR_INVALIDPARAM)
        << "the regions in the order Lock gave them";
    ASSERT_EQ(buffer->Unlock(audio1, bytes1, audio2, bytes2), DS_OK);
    EXPECT_EQ(buffer->Unlock(audio1, bytes1, audio2, bytes2), DSERR_INVALIDPARAM) << "unlocked";

    // DSBLOCK_ENTIREBUFFER ignores the offset and size and gives all 16 bytes. Unlocking with 0
    // bytes hands back nothing written.
    ASSERT_EQ(buffer->Lock(0, 0, &audio1, &bytes1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(bytes1, 16u);
    std::int16_t whole[8];
    std::memcpy(whole, audio1, 16);
    EXPECT_EQ(whole[0], 3);
    EXPECT_EQ(whole[1], 4);
    EXPECT_EQ(whole[6], 1);
    EXPECT_EQ(whole[7], 2);
    EXPECT_EQ(whole[2], held[2]);
    ASSERT_EQ(buffer->Unlock(audio1, 0, nullptr, 0), DS_OK) << "nothing written back";

    ASSERT_EQ(buffer->Lock(12, 8, &audio1, &bytes1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(bytes1, 4u) << "without a second region the lock ends at the buffer's end";
    ASSERT_EQ(buffer->Unlock(audio1, bytes1, nullptr, 0), DS_OK);

    // Refused: an offset at the buffer's end, a zero size without DSBLOCK_ENTIREBUFFER, and a size
    // larger than the buffer.
    for (const auto& [offset, bytes] : {std::pair<DWORD, DWORD>{16, 4}, {0, 0}, {0, 17}}) {
        EXPECT_EQ(buffer->Lock(offset, bytes, &audio1, &bytes1, &audio2, &bytes2, 0),
                  DSERR_INVALIDPARAM)
            << offset << "+" << bytes;
    }
}

TEST_F(TDirectSoundTest, OneShotStopsAtItsEndAndLoopingWraps) {
    // 2000 stereo samples is 1000 frames. Mixing 1500 frames plays all of them, then 500 frames of
    // silence.
    const std::vector<std::int16_t> samples = Ramp(2 * 1000);
    IDirectSoundBuffer* buffer = Holding(44100, 2, samples);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    std::vector<std::int16_t> mix = Mix(1500);
    ASSERT_EQ(mix.size(), 3000u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), mix.begin()));
    EXPECT_TRUE(std::all_of(mix.begin() + 2000, mix.end(), [](auto s) { return s == 0; }));
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    // A one-shot buffer that reaches its end stops, with both cursors back at 0.
    EXPECT_EQ(status, 0u);
    DWORD play = 1;
    DWORD write = 1;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u) << "back at the start";
    EXPECT_EQ(write, 0u);

    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Looping from 0 for 2500 frames of a 1000-frame buffer ends 500 frames in, which is 500 * 4 =
    // 2000 bytes.
    mix = Mix(2500);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        ASSERT_EQ(mix[i], samples[i % samples.size()]) << i;
    }
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 2000u);
    EXPECT_EQ(buffer->Play(1, 0, 0), DSERR_INVALIDPARAM) << "reserved must be 0";
}

TEST_F(TDirectSoundTest, WriteCursorLeadsTheTenMillisecondsOfData) {
    // 176400 bytes is one second of 44100 Hz stereo, or 44100 frames.
    IDirectSoundBuffer* buffer = Make(44100, 2, 176400);
    DWORD play = 1;
    DWORD write = 1;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u) << "stopped: the cursors meet";
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Mix(100);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 400u);
    // 100 frames is 400 bytes. The write cursor leads by 10 ms: 44100 * 4 / 100 = 1764 bytes.
    EXPECT_EQ(write, 400u + 1764u);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 400u) << "Stop keeps the position";
    EXPECT_EQ(write, 400u);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // With the 100 frames before, 44000 frames have played, which is 176000 bytes. The write
    // cursor is at 176000 + 1764 = 177764, and wraps to 177764 - 176400 = 1364.
    Mix(43900);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 176000u);
    EXPECT_EQ(write, 1364u) << "the write cursor wraps first";

    void* audio1 = nullptr;
    void* audio2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    // DSBLOCK_FROMWRITECURSOR ignores the offset of 0 and starts at 1364. 1000 bytes fit before
    // the end, so there is no second region.
    ASSERT_EQ(buffer->Lock(0, 1000, &audio1, &bytes1, &audio2, &bytes2, DSBLOCK_FROMWRITECURSOR),
              DS_OK);
    EXPECT_EQ(bytes1, 1000u) << "from 1364";
    EXPECT_EQ(bytes2, 0u);
    ASSERT_EQ(buffer->Unlock(audio1, bytes1, audio2, bytes2), DS_OK);
    EXPECT_EQ(buffer->GetCurrentPosition(nullptr, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(TDirectSoundTest, VolumeScalesTheMixAndTheSumIsRoundedOnce) {
    // 1200 samples is 600 stereo frames. Each Mix(600) covers the looping buffer exactly once, so
    // every pass starts again at frame 0 and mix[i] lines up with samples[i].
    const std::vector<std::int16_t> samples = Ramp(2 * 600, -32768, 109);
    IDirectSoundBuffer* buffer = Holding(44100, 2, samples);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    for (LONG volume : {0, -600, -2000, -2500, -9999, -10000}) {
        ASSERT_EQ(buffer->SetVolume(volume), DS_OK);
        const std::vector<std::int16_t> mix = Mix(600);
        // Volume is in hundredths of a decibel, so the gain is 10^(volume / 2000): -2000 gives
        // 0.1, and -10000 is exact silence. Each output sample is one rounding of sample * gain;
        // for example, -32768 * 0.1 = -3276.8 gives -3277.
        const double gain = volume == -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
        for (std::size_t i = 0; i < mix.size(); ++i) {
            ASSERT_EQ(mix[i], std::lround(samples[i] * gain)) << volume << " at " << i;
        }
    }
    // The accepted range is -10000 to 0.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    IDirectSoundBuffer* fixed = Make(44100, 2, 4096, DSBCAPS_CTRLPOSITIONNOTIFY);
    EXPECT_EQ(fixed->SetVolume(-100), DSERR_CONTROLUNAVAIL);
}

TEST_F(TDirectSoundTest, OtherRatesAreResampledLinearlyAndMonoGoesToBothSides) {
    // 22050 Hz mono: every other output frame lies halfway between two samples.
    IDirectSoundBuffer* mono = Holding(22050, 1, {0, 1000, 2001, 3001, -3000});
    ASSERT_EQ(mono->Play(0, 0, 0), DS_OK);
    std::vector<std::int16_t> mix = Mix(12);
    const std::vector<std::int16_t> expected = {0,     0,     500,   500,   1000, 1000, 1501, 1501,
                                                2001,  2001,  2501,  2501,  3001, 3001, 1,    1,
                                                -3000, -3000, -3000, -3000, 0,    0,    0,    0};
    EXPECT_EQ(mix, expected) << "halves away from zero; the last sample held to the end";

    // 88200 Hz stereo: every other frame is skipped.
    IDirectSoundBuffer* fast = Holding(88200, 2, {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6});
    ASSERT_EQ(fast->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    mix = Mix(4);
    EXPECT_EQ(mix, (std::vector<std::int16_t>{1, -1, 3, -3, 5, -5, 1, -1}));
}

TEST_F(TDirectSoundTest, BuffersAreSummedWithSaturation) {
    struct TCase {
        std::int16_t a;
        std::int16_t b;
        std::int16_t sum;
    };
    // Sums beyond the int16 range clamp: 30000 + 30000 = 60000 gives 32767, and 32767 + 1 stays
    // 32767.
    const TCase cases[] = {
        {30000, 30000, 32767}, {-30000, -30000, -32768}, {10000, -4000, 6000}, {32767, 1, 32767}};
    for (const TCase& item : cases) {
        // Two-frame one-shots mixed for two frames reach their end, so buffers from earlier cases
        // are stopped when the next pair plays.
        IDirectSoundBuffer* a = Holding(44100, 1, {item.a, item.a});
        IDirectSoundBuffer* b = Holding(44100, 1, {item.b, item.b});
        ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        const std::vector<std::int16_t> mix = Mix(2);
        EXPECT_EQ(mix, (std::vector<std::int16_t>(4, item.sum))) << item.a << " + " << item.b;
    }
}

TEST_F(TDirectSoundTest, NotificationsFollowThePlayCursor) {
    IDirectSoundBuffer* plain = Make(44100, 2, 4000, DSBCAPS_CTRLVOLUME);
    void* object = nullptr;
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IDirectSoundBuffer* buffer = Make(44100, 2, 4000); // 1000 frames
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &object), DS_OK);
    auto* notify = static_cast<IDirectSoundNotify*>(object);
    HANDLE start = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE middle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Offsets are in bytes. 4000 equals the buffer size, so it lies outside the buffer, and a
    // position without an event is refused too.
    const DSBPOSITIONNOTIFY outside[] = {{4000, start}};
    EXPECT_EQ(notify->SetNotificationPositions(1, outside), DSERR_INVALIDPARAM);
    const DSBPOSITIONNOTIFY noEvent[] = {{0, nullptr}};
    EXPECT_EQ(notify->SetNotificationPositions(1, noEvent), DSERR_INVALIDPARAM);
    // Byte 2000 is frame 500. The stop entry fires on Stop rather than at a position.
    const DSBPOSITIONNOTIFY positions[] = {{0, start}, {2000, middle}, {DSBPN_OFFSETSTOP, stop}};
    ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);

    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(notify->SetNotificationPositions(3, positions), DSERR_INVALIDCALL) << "playing";
    // 499 frames reach byte 1996, one frame short of the middle. The start entry at 0 is not
    // signalled, because play began there.
    Mix(499);
    EXPECT_FALSE(IsSignalled(start)) << "the cursor set out from there";
    EXPECT_FALSE(IsSignalled(middle));
    Mix(1);
    EXPECT_TRUE(IsSignalled(middle)) << "reached";
    Mix(499);
    EXPECT_FALSE(IsSignalled(start));
    // Frame 999 plus 2 frames is 1001, past the wrap, so the cursor crosses byte 0.
    Mix(2);
    EXPECT_TRUE(IsSignalled(start)) << "wrapped past it";
    EXPECT_FALSE(IsSignalled(stop));
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_TRUE(IsSignalled(stop));

    // Releases the reference QueryInterface gave. The buffer itself goes with the fixture.
    notify->Release();
    for (HANDLE event : {start, middle, stop}) {
        CloseHandle(event);
    }
}

TEST_F(TDirectSoundTest, LostBuffersRefuseUntilRestored) {
    // Every sample from 1000 with step 7 over 200 values is nonzero, so any leftover data would
    // show in the mix after Restore.
    IDirectSoundBuffer* buffer = Holding(44100, 2, Ramp(2 * 100, 1000, 7));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    standin::LoseSoundBuffers();
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    // Losing the buffers drops the playing flag, leaving only DSBSTATUS_BUFFERLOST.
    EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
    void* audio = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 4, &audio, &bytes, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    // Volume can still be set while the buffer is lost, unlike Play and Lock.
    EXPECT_EQ(buffer->SetVolume(-100), DS_OK);

    ASSERT_EQ(buffer->Restore(), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const std::vector<std::int16_t> mix = Mix(100);
    EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](auto s) { return s == 0; }))
        << "the data went with the loss";
}

TEST_F(TDirectSoundTest, ScriptedFaultsAnswerOnceOrUntilCleared) {
    IDirectSoundBuffer* first = Make(44100, 2, 4096);
    IDirectSoundBuffer* second = Make(44100, 2, 4096);
    // A fault scripted for one buffer answers only that buffer's matching call, and by default
    // only once.
    standin::SetSoundFault(first, "IDirectSoundBuffer::Play", DSERR_GENERIC);
    EXPECT_EQ(second->Play(0, 0, 0), DS_OK) << "another buffer";
    EXPECT_EQ(first->Play(0, 0, 0), DSERR_GENERIC);
    EXPECT_EQ(first->Play(0, 0, 0), DS_OK) << "once";

    // A null target matches every buffer, and false keeps the fault until ClearSoundFaults.
    standin::SetSoundFault(nullptr, "IDirectSoundBuffer::GetStatus", DSERR_GENERIC, false);
    DWORD status = 0;
    EXPECT_EQ(first->GetStatus(&status), DSERR_GENERIC);
    EXPECT_EQ(second->GetStatus(&status), DSERR_GENERIC);
    standin::ClearSoundFaults();
    EXPECT_EQ(second->GetStatus(&status), DS_OK);
}

TEST_F(TDirectSoundTest, ReleasingTheDirectSoundObjectSilencesItsBuffers) {
    IDirectSoundBuffer* buffer = Holding(44100, 2, Ramp(2 * 100));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The device lists the playing buffer until its DirectSound object goes.
    ASSERT_EQ(standin::SoundBuffers().size(), 1u);
    EXPECT_EQ(standin::SoundBuffers().front().buffer, buffer);
    // Nulled so TearDown does not release the object again. The buffer outlives it and answers
    // DSERR_UNINITIALIZED.
    mSound->Release();
    mSound = nullptr;
    EXPECT_EQ(standin::SoundDeviceName(), "");
    EXPECT_TRUE(standin::SoundBuffers().empty());
    DWORD status = 0;
    EXPECT_EQ(buffer->GetStatus(&status), DSERR_UNINITIALIZED);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_UNINITIALIZED);
    // Released by the fixture, after its DirectSound object.
}

// An SDL device that cannot be opened (the disk driver with its file in a missing folder) gives no
// DirectSound object, and the next open chooses its driver again rather than keep the failed one.
TEST_F(TDirectSoundTest, AnSdlDeviceThatFailsLeavesTheNextOpenToItsOwnDriver) {
    mSound->Release();
    mSound = nullptr;
    // With the null device off, DirectSoundCreate opens an SDL device chosen by the environment
    // variables below.
    standin::UseNullSoundDevice(false);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/sdlaudio.raw", 1);
    IDirectSound* failed = nullptr;
    // The disk driver cannot create its file in a missing folder. The attempt fails with no device
    // left open, and a second attempt fails alike.
    EXPECT_EQ(DirectSoundCreate(nullptr, &failed, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(standin::SoundDeviceName(), "");
    EXPECT_EQ(DirectSoundCreate(nullptr, &failed, nullptr), DSERR_NODRIVER) << "fails alike again";

    // These variables stay in the process. SDL_AUDIODRIVER remains "dummy" for later tests.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(DirectSoundCreate(nullptr, &mSound, nullptr), DS_OK);
    EXPECT_EQ(standin::SoundDeviceName(), "sdl:dummy");
}

// SDL's audio thread mixes while this thread writes the buffer it plays.
TEST_F(TDirectSoundTest, SdlDeviceMixesOnItsOwnThread) {
    // The final 0 keeps any SDL_AUDIODRIVER already set, by an earlier test or from outside.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    mSound->Release();
    standin::UseNullSoundDevice(false);
    ASSERT_EQ(DirectSoundCreate(nullptr, &mSound, nullptr), DS_OK);
    ASSERT_EQ(mSound->SetCooperativeLevel(mWindow, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(standin::SoundDeviceName().rfind("sdl:", 0), 0u) << standin::SoundDeviceName();
    // An SDL device cannot be stepped by hand; its frames come from SDL's own thread.
    EXPECT_FALSE(standin::AdvanceSoundDevice(100)) << "a real device keeps its own time";

    // 8820 samples is 17640 bytes, ten slots of 1764 bytes.
    IDirectSoundBuffer* buffer = Holding(44100, 2, Ramp(2 * 4410));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    DWORD play = 0;
    int writes = 0;
    while (play == 0 && std::chrono::steady_clock::now() < end) {
        // Each write is 882 samples, or 1764 bytes, into one of the ten slots in turn. It never
        // crosses the buffer's end, so Write's single region holds. The loop stops once SDL moves
        // the play cursor off 0, or after 10 seconds.
        Write(buffer, static_cast<DWORD>(writes % 10) * 1764, Ramp(882, writes));
        ++writes;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    }
    EXPECT_NE(play, 0u) << "SDL pulled frames";
}

} // namespace
