/*
 * Loads GVObjects from XML for the factory, either from a given element or from the <main> element
 * of the file its key names, clones prototypes and attaches copies. A document it opened is closed
 * on every way out, and an object that fails to load is deleted.
 */
#include "game/visual/GVDefaultObjectCreator.h"

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "game/visual/GVObject.h"

GVObject* GVDefaultObjectCreator::Create(const str& key, TXmlNode* element, GVObject* owner) {
    // Needs a key or an element; with an element given the key only names the object.
    if (key.Length() == 0 && element == nullptr) {
        return nullptr;
    }
    std::unique_ptr<TXmlNode> document;
    const bool ownFile = element == nullptr;
    if (ownFile) {
        // Only a key without '@' opens a file; child keys built by the factory contain '@' and
        // never do.
        element = OpenNode(key, document);
        if (element == nullptr) {
            // A document that loaded but lacks <main> is logged; a file that did not load at all
            // is not.
            if (document != nullptr) {
                Log("GVFactory: %s has no <main> element: nothing of it is shown", key.CStr());
            }
            CloseNode(document);
            return nullptr;
        }
    }
    auto object = std::make_unique<GVObject>();
    // Before loading: the children's keys are built from it.
    object->SetPathKey(key);
    const bool loaded = object->Load(element, owner);
    // Only an object loaded from its own file is reported; an element's failure is left to the
    // caller.
    if (!loaded && ownFile) {
        // A file cut short loses its last elements: an object that draws nothing is invisible.
        const char* missing = element->FindChild("images") == nullptr      ? "<images>"
                              : element->FindChild("framelist") == nullptr ? "<framelist>"
                                                                           : "a frame";
        Log("GVFactory: %s has no %s (nor <objects>): nothing of it is shown", key.CStr(), missing);
    }
    CloseNode(document);
    // Released to the caller only when loading succeeded; otherwise the unique_ptr deletes it.
    return loaded ? object.release() : nullptr;
}

GVObject* GVDefaultObjectCreator::Clone(GVObject* prototype) {
    if (prototype == nullptr) {
        return nullptr;
    }
    auto object = std::make_unique<GVObject>();
    // The copy is kept only when CopyTo gives a non-null result; otherwise it is deleted here.
    return prototype->CopyTo(object.get()) != nullptr ? object.release() : nullptr;
}

bool GVDefaultObjectCreator::Attach(GVObject* object, GVLayer* layer, GVObject* parent,
                                    bool setNormal) {
    return object != nullptr && object->AttachTo(layer, parent, setNormal);
}

TXmlNode* GVDefaultObjectCreator::OpenNode(const str& key, std::unique_ptr<TXmlNode>& document) {
    // Keys containing '@' name elements inside another object's file, not files of their own.
    if (key.Length() == 0 || key.FindChar('@') >= 0) {
        return nullptr;
    }
    document = std::make_unique<TXmlNode>();
    // A file that fails to load leaves no document behind, so CloseNode has nothing to close.
    if (!document->LoadFile(key.CStr())) {
        document.reset();
        return nullptr;
    }
    return document->FindChild("main");
}

void GVDefaultObjectCreator::CloseNode(std::unique_ptr<TXmlNode>& document) {
    document.reset();
}
