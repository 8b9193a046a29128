// The plugin's entry point: the host calls it once, right after loading the
// library, with its resolver.
#include <image/ImageClass.h>
#include <imagerep/RepClasses.h>

#include <plugin/Registration.h>

extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
  namespace image = nsimageqrx::image;
  namespace imagerep = nsimageqrx::imagerep;
  InitializePluginFrame(resolver);
  image::PrepareImageClasses();
  imagerep::PrepareImageRepClasses();
  // The three definitions whose members carry version-dependent bits, then
  // every class, the base class of the representations before its subclasses.
  FixConsoleFlags(&image::NSImageClass);
  FixConsoleFlags(&imagerep::NSImageRepClass);
  FixConsoleFlags(&imagerep::NSBitmapImageRepClass);
  MyREALRegisterClass(&image::NSImageClass);
  MyREALRegisterClass(&imagerep::NSImageRepClass);
  MyREALRegisterClass(&imagerep::NSPDFImageRepClass);
  MyREALRegisterClass(&imagerep::NSEPSImageRepClass);
  MyREALRegisterClass(&imagerep::NSPICTImageRepClass);
  MyREALRegisterClass(&imagerep::NSBitmapImageRepClass);
}
