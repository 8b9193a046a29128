// The host class NSImageQRX: its class definition as registered.
#pragma once

#include <plugin/HostTypes.h>

namespace nsimageqrx::image {

extern REALclassDefinition NSImageClass;

// Adds the plugin's category methods to the native image class; once, before
// the class is registered.
void PrepareImageClasses();

}  // namespace nsimageqrx::image
