// SDL2 back end lives in this library.
