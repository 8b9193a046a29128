// The plugin's entry point: the host calls it once, right after loading the
// library, with its resolver.
#include <image/ImageClass.h>
#include <imagerep/RepClasses.h>

#include <plugin/Registration.h>

extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
  InitializePluginFrame(resolver);
  PrepareImageClasses();
  PrepareImageRepClasses();
  // The three definitions whose members carry version-dependent bits, then
  // every class, the base class of the representations before its subclasses.
  FixConsoleFlags(&NSImageClass);
  FixConsoleFlags(&NSImageRepClass);
  FixConsoleFlags(&NSBitmapImageRepClass);
  MyREALRegisterClass(&NSImageClass);
  MyREALRegisterClass(&NSImageRepClass);
  MyREALRegisterClass(&NSPDFImageRepClass);
  MyREALRegisterClass(&NSEPSImageRepClass);
  MyREALRegisterClass(&NSPICTImageRepClass);
  MyREALRegisterClass(&NSBitmapImageRepClass);
}
