// The companion's entry point. The host loads the companion before the
// family's other plugins, which find what it adds to NSException and use the
// host classes it registers by name.
#include "Classes.h"

#include <plugin/Registration.h>

extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
  InitializePluginFrame(resolver);
  qrxcompanion::RegisterExceptionClass();
  qrxcompanion::RegisterGeometryClasses();
  qrxcompanion::RegisterCoreFoundationClasses();
  qrxcompanion::RegisterColorClasses();
  // Last, so that the conversion finds its host class when it is prepared.
  qrxcompanion::InstallExceptionMethods();
}
