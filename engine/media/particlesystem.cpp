/*
 * Runs a particle effect that a Lua script sets up. Members are added with Allocate, the pool is
 * sized with SetNumParticles, and compiled command streams move from mPending into the init and
 * animation programs. Each Update calls the script's Update with seconds, then Animate runs the
 * animation program over every live record and frees those marked dead. CreateParticles turns
 * fractional counts into whole emissions by carrying a debt and runs the init program on each new
 * record. All members must be allocated before the pool exists, because its record width is fixed
 * then.
 */
#include "engine/media/particlesystem.h"

#include "engine/core/cipher.h"
#include "engine/core/file.h"
#include "engine/core/random.h"
#include "engine/media/animatedtexture.h"
#include "engine/media/particlecollection.h"
#include "engine/media/particlerenderer.h"
#include "engine/media/texture.h"
#include "engine/script/script.h"
#include "engine/system/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

// Systems alive: the first makes the shared generator, the last frees it.
int& LiveParticleSystems() {
    static int count = 0;
    return count;
}

// The most floats and members a particle record has: the run's limits.
constexpr int kParticleMaxFloats = 255;

} // namespace

// A null renderer is replaced by a 2D renderer that this system owns and deletes.
TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer)
    : mRenderer(renderer), mCollection(std::make_unique<TParticleCollection>()) {
    if (mRenderer == nullptr) {
        mRenderer = new T2dParticleRenderer();
        mOwnsRenderer = true;
    }
    // Only the first system creates the shared generator, seeded from a new GUID.
    if (ParticleRandom() == nullptr) {
        auto random = std::make_unique<TRandom>();
        TGuid guid{};
        CreateGuid(&guid);
        random->SeedArray(guid.data, 4);
        SetParticleRandom(std::move(random));
    }
    ++LiveParticleSystems();
    SetupScript();
}

TLuaParticleSystem::~TLuaParticleSystem() {
    // The last system alive frees the shared generator.
    if (--LiveParticleSystems() == 0) {
        SetParticleRandom(nullptr);
    }
    // The state goes first: nothing in it may reach the system once it is being torn down.
    mScript.reset();
    // The collection points into mRecords, so it is cleared before the block is freed.
    mCollection->Clear();
    mRecords.reset();
    if (mOwnsRenderer) {
        delete mRenderer;
    }
}

lua_State* TLuaParticleSystem::GetState() const {
    return mScript->GetState();
}

// A name without ".lua" is run as Lua source itself. Otherwise the file is compiled, and its
// folder is kept for the search path and for SetTexture.
bool TLuaParticleSystem::Load(const str& name) {
    mEmissionDebt = 0.0f;
    if (name.Find(".lua") < 0) {
        mScript->DoLuaString(name);
    } else {
        if (!EngineFileExists(name)) {
            return false;
        }
        const int slash = name.FindChar('/', str::kBackward);
        mScriptFolder = slash >= 0 ? name.Substr(0, slash + 1) : str();
        // The loader logs a file that does not compile.
        TScriptCodePtr code =
            TScriptCode::Get(name, mScriptFolder + "?;assets/?;assets/fx/?", nullptr);
        if (!code) {
            return false;
        }
        // Holding the compiled code keeps it cached for the system's lifetime.
        mScriptCode = code;
        mScript->DoLuaString(code->GetCode(), code->mSize);
    }
    mDone = false;
    return true;
}

void TLuaParticleSystem::Update(int milliseconds) {
    // Milliseconds reach the script as seconds: 16 becomes Update(0.016000).
    mScript->DoLuaString(str::FromFormat("Update(%f);", milliseconds / 1000.0));
    Animate(milliseconds);
}

void TLuaParticleSystem::Render(const TVec3* origin) {
    if (mCollection->GetLiveCount() == 0) {
        return;
    }
    mRenderer->Render(origin, mAlpha, *mCollection);
}

// Each member takes n floats at the next offset. Example: after members of 3 and 1 floats, a
// 2-float member starts at float 4 and the record grows to 6. The 255 cap also keeps the uint8_t
// width from wrapping.
bool TLuaParticleSystem::Allocate(uint8_t n, TParticleMemberRef* ref) {
    // Members after the pool would lie outside its records.
    if (mHasPool || mMemberSizes.size() >= static_cast<size_t>(kParticleMaxFloats) ||
        mFloatsPerParticle + n > kParticleMaxFloats) {
        return false;
    }
    *ref = ParticleMemberRef(mFloatsPerParticle, n);
    mFloatsPerParticle = static_cast<uint8_t>(mFloatsPerParticle + n);
    mMemberSizes.push_back(n);
    return true;
}

bool TLuaParticleSystem::SetNumParticles(int n) {
    mCollection->Clear();
    mRecords.reset();
    mHasPool = false;
    if (n < 0) {
        return false;
    }
    // The product is taken in 64 bits, so it cannot overflow; 1000 particles of 10 floats come to
    // 40000 bytes.
    const int64_t floats = static_cast<int64_t>(n) * mFloatsPerParticle;
    // The block's bytes must fit in 32 bits.
    if (floats * 4 > INT64_C(0xFFFFFFFF)) {
        return false;
    }
    // The nothrow form makes a failed allocation yield null, handled below, instead of throwing.
    mRecords.reset(new (std::nothrow) float[static_cast<size_t>(floats)]);
    if (mRecords == nullptr || !mCollection->Reset(n, mFloatsPerParticle, mRecords.get())) {
        mRecords.reset();
        return false;
    }
    mHasPool = true;
    return true;
}

void TLuaParticleSystem::PrepareContext(TParticleContext& context, uint32_t elapsed) {
    const int members = static_cast<int>(mMemberSizes.size());
    context.record.sizes = mMemberSizes.data();
    context.record.capacity = members;
    context.record.SetSizes(0, mMemberSizes.data(), members);
    context.elapsed = elapsed;
}

// Fractional counts accumulate ahead. A call with 0.4 emits one particle and leaves the debt at
// -0.6; the next 0.4 brings it to -0.2 and emits none; the third reaches 0.2 and emits one.
void TLuaParticleSystem::CreateParticles(float n) {
    // A NaN would stay in the debt for good and stop all emission.
    if (mCollection->GetRecordCount() == 0 || std::isnan(n)) {
        return;
    }
    mEmissionDebt += n;
    TParticleValueStack values(true);
    TParticleContext context;
    PrepareContext(context, 0);
    const int floats = mFloatsPerParticle;
    const float* defaults = mRenderer->GetDefaultValues();
    const int defaultCount =
        defaults != nullptr ? std::clamp(mRenderer->GetDefaultCount(), 0, floats) : 0;
    while (mEmissionDebt > 0.0f) {
        mEmissionDebt -= 1.0f;
        const int32_t index = mCollection->FirstFree();
        if (index == TParticleCollection::kNone) {
            // With the pool full, the rest of the debt is kept for later calls.
            break;
        }
        float* record = mCollection->Record(index);
        // Each record is zeroed, then the renderer's defaults fill its first floats, clamped to
        // the record width.
        std::fill(record, record + floats, 0.0f);
        std::copy(defaults, defaults + defaultCount, record);
        context.record.data = record;
        RunParticleProgram(mInitStream, mExternals, context, values.Stack());
        // The record joins the live list only after the init program has filled it.
        mCollection->MakeLive(index);
    }
}

void TLuaParticleSystem::Animate(int milliseconds) {
    if (mCollection->GetLiveCount() == 0) {
        return;
    }
    TParticleValueStack values(false);
    TParticleContext context;
    PrepareContext(context, static_cast<uint32_t>(milliseconds));
    int32_t index = mCollection->FirstLive();
    while (index != TParticleCollection::kNone) {
        // The next index is read first, because MakeFree may unlink this record from the live
        // list.
        const int32_t next = mCollection->Next(index);
        context.record.data = mCollection->Record(index);
        RunParticleProgram(mAnimStream, mExternals, context, values.Stack());
        if (!context.alive) {
            mCollection->MakeFree(index);
        }
        index = next;
    }
}

void TLuaParticleSystem::AccumulateInitStream() {
    // The pending commands are appended and then cleared, so the next stream starts empty.
    mInitStream.insert(mInitStream.end(), mPending.begin(), mPending.end());
    mPending.clear();
}

void TLuaParticleSystem::AccumulateAnimStream() {
    mAnimStream.insert(mAnimStream.end(), mPending.begin(), mPending.end());
    mPending.clear();
}

void TLuaParticleSystem::SetRendererOption1(const str& name, float value) {
    mRenderer->SetParam(name, &value);
}

// A name ending in ".xml" gives an animated texture and any other name a plain one, both looked up
// relative to the script's folder.
void TLuaParticleSystem::SetTexture(const str& name) {
    const str path = mScriptFolder + name;
    const int length = name.Length();
    TTexturePtr texture;
    if (length >= 4 && name.Substr(length - 4) == ".xml") {
        texture = TAnimatedTexture::Get(path, str(), str());
    } else {
        texture = TTexture::Get(path, 0);
    }
    mRenderer->SetTexture(texture);
}
