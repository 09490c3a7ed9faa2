// A loadable shared object without the plug-in entry point.
extern "C" __attribute__((visibility("default"))) int notAPlugin() { return 42; }
