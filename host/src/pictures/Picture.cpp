// The host class "Picture": its properties, its constructors, and the masks
// of opaque desktop pictures.
//
// Hosts of version 2011.04 and later offer "Constructor(width as integer,
// height as integer)", which makes a picture with an alpha channel; older
// ones only the constructor with a depth. The class is registered again
// when a new configuration changes that.
#include "pictures/PictureState.h"

#include "objects/Exceptions.h"
#include "runtime/State.h"

namespace host {

namespace {

using PictureClass = HostState<PictureState>;

constexpr double kAlphaConstructorVersion = 2011.04;

std::intptr_t GetWidth(REALobject o, std::intptr_t) {
  PictureState* p = PictureOf(o);
  return p ? p->width : 0;
}

std::intptr_t GetHeight(REALobject o, std::intptr_t) {
  PictureState* p = PictureOf(o);
  return p ? p->height : 0;
}

std::intptr_t GetDepth(REALobject o, std::intptr_t) {
  PictureState* p = PictureOf(o);
  return p && p->hasPixels() ? 32 : 0;
}

std::uint8_t GetHasAlphaChannel(REALobject o, std::intptr_t) {
  PictureState* p = PictureOf(o);
  return p && p->hasAlphaChannel;
}

REALobject GetGraphics(REALobject o, std::intptr_t) {
  return NewGraphicsObject(o);
}

REALobject GetMask(REALobject o, std::intptr_t) {
  return MaskOf(o, true);
}

// The constructors give a picture made by New its pixels; a refused size
// raises as the host does.
void Construct(REALobject o, std::intptr_t width, std::intptr_t height, bool alpha) {
  PictureState* p = PictureOf(o);
  if (!p) return;
  if (p->locks > 0 || p->maskOf) {
    RaiseHostException("UnsupportedOperationException", "A locked picture or a mask cannot be made anew");
    return;
  }
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) {
    RaiseHostException("InvalidArgumentException", "A picture needs a width and a height of at least 1");
    return;
  }
  PictureState fresh;
  if (!MakePixels(fresh, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), alpha)) {
    RaiseHostException("OutOfMemoryException", "There is not enough memory for a picture of " +
                                                   std::to_string(width) + " by " + std::to_string(height));
    return;
  }
  if (PictureState* oldMask = PictureOf(p->mask.get())) oldMask->maskOf = nullptr;
  *p = std::move(fresh);
}

void ConstructWithAlpha(REALobject o, std::intptr_t width, std::intptr_t height) {
  Construct(o, width, height, true);
}

void ConstructWithDepth(REALobject o, std::intptr_t width, std::intptr_t height, std::intptr_t depth) {
  if (depth != 32) {
    RaiseHostException("InvalidArgumentException", "Pictures have a depth of 32");
    return;
  }
  Construct(o, width, height, false);
}

void Destruct(REALobject o) {
  if (PictureState* p = PictureOf(o))
    if (PictureState* mask = PictureOf(p->mask.get())) mask->maskOf = nullptr;
  PictureClass::Destruct(o);
}

abi::REALproperty gProperties[] = {
    PropertyRecord("Width", "Integer", Proc(&GetWidth), nullptr),
    PropertyRecord("Height", "Integer", Proc(&GetHeight), nullptr),
    PropertyRecord("Depth", "Integer", Proc(&GetDepth), nullptr),
    PropertyRecord("HasAlphaChannel", "Boolean", Proc(&GetHasAlphaChannel), nullptr),
    PropertyRecord("Graphics", "Graphics", Proc(&GetGraphics), nullptr),
    PropertyRecord("Mask", "Picture", Proc(&GetMask), nullptr),
};

// The alpha constructor comes last so that older hosts register the first one only.
abi::MethodRecord gMethods[] = {
    MethodEntry("Constructor(width as integer, height as integer, depth as integer)",
                Proc(&ConstructWithDepth)),
    MethodEntry("Constructor(width as integer, height as integer)", Proc(&ConstructWithAlpha)),
};

abi::REALclassDefinition gPicture = ClassRecord("Picture", nullptr, PictureClass::kDataSize,
                                                &PictureClass::Construct, &Destruct, gProperties, gMethods);
abi::REALclassDefinition gOlderPicture =
    ClassRecord("Picture", nullptr, PictureClass::kDataSize, &PictureClass::Construct, &Destruct, gProperties,
                std::span<abi::MethodRecord>(gMethods, 1));

bool OffersAlphaConstructor() {
  const std::optional<double>& version = TheState().config.version;
  return version && *version >= kAlphaConstructorVersion;
}

}  // namespace

void RegisterPictureClasses() {
  RegisterGraphicsClass();
  ConfigurePictureClass();
}

void ConfigurePictureClass() {
  abi::REALclassDefinition* wanted = OffersAlphaConstructor() ? &gPicture : &gOlderPicture;
  const ClassInfo* current = FindClass("Picture");
  if (current && current->definition == wanted) return;
  if (current) Classes().drop("Picture");
  PictureClass::cls = RegisterHostClass(*wanted);
}

PictureState* PictureOf(REALobject o) {
  if (!IsLiveObject(o)) return nullptr;
  // Pictures made before the class was registered again keep their class.
  const void* definition = o->cls->definition;
  if (definition != &gPicture && definition != &gOlderPicture) return nullptr;
  return std::launder(reinterpret_cast<PictureState*>(InstanceData(o, o->cls)));
}

PictureState* CheckedPicture(REALobject o, const char* who) {
  if (!o) return nullptr;
  PictureState* p = PictureOf(o);
  if (!p) TheState().ledger.fault(std::string(who) + ": not a live Picture");
  return p;
}

REALobject NewPictureObject(std::int32_t width, std::int32_t height, bool alpha) {
  PictureState fresh;
  if (!MakePixels(fresh, width, height, alpha)) return nullptr;
  REALobject o = NewObject(PictureClass::cls);
  if (PictureState* p = PictureOf(o)) *p = std::move(fresh);
  return o;
}

REALobject MaskOf(REALobject picture, bool create) {
  PictureState* p = CheckedPicture(picture, "REALGetPictureMask");
  // Only opaque desktop pictures have masks; a mask has none of its own.
  if (!p || !p->context || p->hasAlphaChannel || p->maskOf) return nullptr;
  if (!p->mask && create) {
    PictureState pixels;
    if (!MakeMaskPixels(pixels, *p)) return nullptr;
    ObjectRef mask = ObjectRef::adopt(NewObject(PictureClass::cls));
    PictureState* m = PictureOf(mask.get());
    if (!m) return nullptr;
    *m = std::move(pixels);
    m->maskOf = picture;
    p->mask = std::move(mask);
    PixelsChanged(*p);
  }
  if (!p->mask) return nullptr;
  LockObject(p->mask.get());
  return p->mask.get();
}

}  // namespace host
