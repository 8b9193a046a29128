// A plugin whose REALPluginMain is the frame's start-up and nothing else, for
// the start-up test: the host loads it as it loads any plugin and records
// what it announced; the two readers show what the frame took from the host.
#include <plugin/Registration.h>

extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
  InitializePluginFrame(resolver);
}

extern "C" __attribute__((visibility("default"))) double FrameHostVersion() {
  return rbversion;
}

extern "C" __attribute__((visibility("default"))) std::int32_t FrameControlVersion() {
  return CurrentREALControlVersion;
}
