// The library's modules join it as they are built.
extern "C" __attribute__((visibility("default"))) int padlink2_version() { return 1; }
