# Configure check results of freetype for wasm32 (emscripten 3.1.6).
# Written by DAPPLE_WEB_DEPS_RECORD=1 scripts/web-deps; read by its configure step (cmake -C).
set(HAVE_FCNTL_H "1" CACHE INTERNAL "")
set(HAVE_UNISTD_H "1" CACHE INTERNAL "")
