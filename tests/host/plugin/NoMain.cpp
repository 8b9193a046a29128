// A shared object that is no plugin: it exports no REALPluginMain.
extern "C" __attribute__((visibility("default"))) int NotAPluginEntry() {
  return 0;
}
