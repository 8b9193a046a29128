// The host classes of the image representations: NSImageRepQRX and its four
// subclasses, their class definitions as registered.
#pragma once

#include <plugin/HostTypes.h>

namespace nsimageqrx::imagerep {

extern REALclassDefinition NSImageRepClass;
extern REALclassDefinition NSPDFImageRepClass;
extern REALclassDefinition NSEPSImageRepClass;
extern REALclassDefinition NSPICTImageRepClass;
extern REALclassDefinition NSBitmapImageRepClass;

// Adds the plugin's category method on the EPS representation; once, before
// the classes are registered.
void PrepareImageRepClasses();

// The hooks of NSImageRepQRX, which its subclasses inherit.
void NSImageRepConstructor(REALobject self);
void NSImageRepDestructor(REALobject self);

}  // namespace nsimageqrx::imagerep
