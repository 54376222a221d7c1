/*
 * A process-wide factory that turns object paths into cached prototypes and hands out attached
 * clones. A path's text after '?' picks a creator by name, made on first use from a registered
 * constructor. Keys join the object folder with the path, or a child's owner key with '@' and the
 * child's id or count. GetPrototype loads each key once, remembers failures and refuses a key
 * already being loaded; Create and CloneObject copy a prototype through its creator and attach the
 * copy, deleting it when attaching fails.
 */
#include "game/visual/GVFactory.h"

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "game/visual/GVChilds.h"
#include "game/visual/GVDefaultObjectCreator.h"
#include "game/visual/GVFrames.h"
#include "game/visual/GVObject.h"
#include "game/visual/GVTextures.h"

#include <algorithm>

namespace {

// Here, beside the factory, so that linking the factory links its default creator too.
[[maybe_unused]] const bool kDefaultCreatorRegistered = [] {
    // Runs during static initialisation, so the default creator's constructor is registered before
    // any path is looked up.
    GVFactory::Instance().RegisterCreator(GVDefaultObjectCreator::kName,
                                          [](GVFactory* factory) -> GVFactory::GVObjectCreator* {
                                              return new GVDefaultObjectCreator(factory);
                                          });
    return true;
}();

// Sets the build mode for one creation and puts the old one back on every way out.
class GBuildModeScope {
public:
    // Only a mode of 0 is raised to 1; a nested creation keeps the outer mode, and the saved value
    // is restored on return.
    explicit GBuildModeScope(int& mode) : mMode(mode), mSaved(mode) {
        if (mMode == 0) {
            mMode = 1;
        }
    }
    ~GBuildModeScope() { mMode = mSaved; }
    GBuildModeScope(const GBuildModeScope&) = delete;
    GBuildModeScope& operator=(const GBuildModeScope&) = delete;

private:
    int& mMode;
    int mSaved;
};

// The object a children list or an object being loaded stands for.
const GVObject* OwnerObject(const GVBase* owner) {
    // A children list stands for the object that holds it; anything else counts only if it is a
    // GVObject.
    if (const auto* list = dynamic_cast<const GVChilds*>(owner)) {
        return list->GetOwnerObject();
    }
    return dynamic_cast<const GVObject*>(owner);
}

int ChildCount(const GVObject* object) {
    return object != nullptr && object->GetChilds() != nullptr ? object->GetChilds()->Count() : 0;
}

// An empty id becomes "#n" with n the owner's child count, as "#3" for an owner holding three
// children.
str IdOrCount(const str& id, int count) {
    return id.Length() > 0 ? id : str::FromFormat("#%d", count);
}

} // namespace

GVFactory& GVFactory::Instance() {
    static GVFactory factory;
    return factory;
}

GVFactory::~GVFactory() {
    ClearCache();
}

boost::shared_ptr<GVTextures> GVFactory::CreateTextures(TXmlNode* images, GVObject* object) {
    auto list = boost::make_shared<GVTextures>();
    list->mFolder = mTextureFolder;
    // The object's own <images>, else its parent's texture list, shared; null when neither exists.
    if (images != nullptr && list->Load(images, object)) {
        return list;
    }
    const GVObject* parent = object != nullptr ? object->GetParent() : nullptr;
    return parent != nullptr ? parent->GetTextures() : boost::shared_ptr<GVTextures>();
}

boost::shared_ptr<GVFrames> GVFactory::CreateFrames(TXmlNode* framelist, GVObject* object) {
    auto list = boost::make_shared<GVFrames>();
    if (framelist == nullptr || !list->Load(framelist, object)) {
        return boost::shared_ptr<GVFrames>();
    }
    // Registrations use the textures the object holds at this point; without any they are computed
    // against null.
    list->ComputeRegistrations(object != nullptr ? object->GetTextures().get() : nullptr);
    return list;
}

GVObject* GVFactory::Create(TXmlNode* element, const str& path, bool /*clone*/, GVObject* parent) {
    // Loading without the cache (build mode 2, asked for by clone = false) has no caller: every
    // creation goes through a cached prototype.
    const GBuildModeScope scope(mBuildMode);
    if (element == nullptr && path.Length() == 0) {
        return nullptr;
    }
    GVObjectCreator* creator = GetCreator(path);
    if (creator == nullptr) {
        return nullptr;
    }
    // The key comes from the parent, so the same path under different parents gives different
    // prototypes.
    const str key = MakePathKey(path, parent);
    auto cached = mCache.find(key);
    GVObject* prototype =
        cached != mCache.end() ? cached->second.get() : GetPrototype(path, element, parent);
    if (prototype == nullptr) {
        return nullptr;
    }
    GVObject* copy = creator->Clone(prototype);
    if (copy == nullptr) {
        return nullptr;
    }
    // mCurrentLayer may be null after ForgetLayer; the creator decides whether that attach
    // succeeds.
    if (!creator->Attach(copy, mCurrentLayer, parent, true)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

GVObject* GVFactory::GetPrototype(const str& path, TXmlNode* element, GVBase* owner) {
    const str key = MakePathKey(path, owner);
    auto cached = mCache.find(key);
    if (cached != mCache.end()) {
        return cached->second.get();
    }
    // A key that failed once fails at once until ClearCache.
    if (mFailed.count(key) != 0) {
        return nullptr;
    }
    GVObjectCreator* creator = GetCreator(path);
    if (creator == nullptr) {
        return nullptr;
    }
    // mLoading is the stack of keys being loaded; a file whose children lead back to it would
    // otherwise recurse without end.
    if (std::find(mLoading.begin(), mLoading.end(), key) != mLoading.end()) {
        Log("GVFactory::GetPrototype: %s comes back to a file being loaded", key.CStr());
        return nullptr;
    }
    mLoading.push_back(key);
    GVObject* object = creator->Create(key, element, const_cast<GVObject*>(OwnerObject(owner)));
    // Popped before the result is checked, so a failed load leaves the stack as it was.
    mLoading.pop_back();
    if (object == nullptr) {
        mFailed.insert(key);
        return nullptr;
    }
    // The cache owns the prototype; callers get a raw pointer that lives until ClearCache.
    mCache[key] = boost::shared_ptr<GVObject>(object);
    return object;
}

GVObject* GVFactory::LoadByPath(const str& path) {
    // With no owner the key is the object folder, the path without its '?' part, and ".xml".
    return CreateChild(path, nullptr, nullptr);
}

GVObject* GVFactory::CreateChild(const str& id, TXmlNode* element, GVChilds* list) {
    return GetPrototype(id, element, list);
}

GVObject* GVFactory::CloneObject(GVObject* object, GVLayer* layer, GVObject* parent,
                                 bool setNormal) {
    if (object == nullptr) {
        return nullptr;
    }
    // The '?' part of the object's id picks the creator; without one the default creator clones
    // it.
    GVObjectCreator* creator = GetCreator(object->GetId());
    GVObject* copy = creator != nullptr ? creator->Clone(object) : nullptr;
    if (copy == nullptr) {
        return nullptr;
    }
    if (!creator->Attach(copy, layer, parent, setNormal)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

GVObject* GVFactory::Preload(const str& path) {
    if (path.Length() == 0) {
        return nullptr;
    }
    // A cached prototype is returned at once; otherwise it is loaded like a top-level file.
    auto cached = mCache.find(MakePathKey(path, nullptr));
    return cached != mCache.end() ? cached->second.get() : GetPrototype(path, nullptr, nullptr);
}

void GVFactory::ClearCache() {
    // Prototypes refer to each other (children, "export") without owning: each forgets its
    // children first, so that none is reached after the cache dropped it.
    for (auto& entry : mCache) {
        // Only lists that do not own their children are cleared; owning lists go with their
        // objects.
        if (GVChilds* childs = entry.second->GetChilds();
            childs != nullptr && !childs->IsOwning()) {
            childs->Clear();
        }
    }
    std::map<str, boost::shared_ptr<GVObject>> cache;
    // The member is already empty while the old prototypes are destroyed.
    cache.swap(mCache);
    cache.clear();
    mFailed.clear();
    // Made creators go too, while constructors stay, so GetCreator makes creators again on next
    // use.
    mCreators.clear();
}

void GVFactory::ForgetLayer(const GVLayer* layer) {
    // Only the layer in use is forgotten; later Create calls attach to a null layer.
    if (mCurrentLayer == layer) {
        mCurrentLayer = nullptr;
    }
}

str GVFactory::MakePathKey(const str& path, const GVBase* owner) const {
    if (owner == nullptr) {
        const int query = path.FindChar('?');
        // With an object folder of "objects/", "door?fancy" gives "objects/door.xml": the
        // creator's name is not part of the key.
        return mObjectFolder + (query >= 0 ? path.Substr(0, query) : path) + ".xml";
    }
    // A children list counts its own entries; an object counts those of its children list, or 0
    // without one.
    int count = 0;
    if (const auto* list = dynamic_cast<const GVChilds*>(owner)) {
        count = list->Count();
    } else {
        count = ChildCount(dynamic_cast<const GVObject*>(owner));
    }
    return ObjectKey(OwnerObject(owner)) + "@" + IdOrCount(path, count);
}

str GVFactory::ObjectKey(const GVObject* object) const {
    if (object == nullptr) {
        // Without an object the key is "#0.xml" in the object folder.
        return mObjectFolder + "#0.xml";
    }
    if (object->GetPathKey().Length() > 0) {
        // An object loaded through the factory keeps the key it was loaded by, ending the
        // recursion there.
        return object->GetPathKey();
    }
    const str id = IdOrCount(object->GetId(), ChildCount(object));
    const GVObject* parent = object->GetParent();
    // Otherwise the key is built from the parents upward, each level adding "@" and an id or
    // count.
    return parent != nullptr ? ObjectKey(parent) + "@" + id : mObjectFolder + id + ".xml";
}

GVFactory::GVObjectCreator* GVFactory::GetCreator(const str& path) {
    const int query = path.FindChar('?');
    // No '?' means the default creator; "door?" asks for a creator with an empty name.
    const str name = query >= 0 ? path.Substr(query + 1) : str(GVDefaultObjectCreator::kName);
    auto made = mCreators.find(name);
    if (made != mCreators.end()) {
        return made->second.get();
    }
    auto constructor = mConstructors.find(name);
    // An unknown name or a null constructor gives no creator, and the callers fail.
    if (constructor == mConstructors.end() || constructor->second == nullptr) {
        return nullptr;
    }
    GVObjectCreator* creator = constructor->second(this);
    // mCreators owns the creator; it lives until ClearCache.
    mCreators[name].reset(creator);
    return creator;
}

void GVFactory::RegisterCreator(const str& name, TCreatorConstructor constructor) {
    // Registering a name again replaces its constructor; a creator already made from the old one
    // stays until ClearCache.
    mConstructors[name] = constructor;
}
