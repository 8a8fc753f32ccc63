// Hands out the DAPPLE_VERSION macro's value as a C string.
const char* dappleCoreVersion() { return DAPPLE_VERSION; }
