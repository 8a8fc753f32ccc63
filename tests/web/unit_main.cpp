// Entry of the unit tests built as wasm: a main() without arguments, the one emscripten's runtime
// calls (clang-19 names main(argc, argv) differently from what it expects).
#include <gtest/gtest.h>

int main() {
    testing::InitGoogleTest();
    return RUN_ALL_TESTS();
}
