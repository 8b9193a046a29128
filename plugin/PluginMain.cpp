// The plugin's entry point: the host calls it once, right after loading the
// library, with its resolver.
#include <image/ImageClass.h>

#include <plugin/Registration.h>

extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
  InitializePluginFrame(resolver);
  PrepareImageClasses();
  // The three definitions whose members carry version-dependent bits, then
  // every class, the base class of the representations before its subclasses.
  FixConsoleFlags(&NSImageClass);
  MyREALRegisterClass(&NSImageClass);
}
