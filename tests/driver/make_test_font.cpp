// Writes the tests' own font file (see tests/unit/test_font.h) for the GUI tests' private fonts.
// Usage: make_test_font FILE FAMILY [CHARACTERS]  (UTF-8; the family covers only these)
#include <cstdio>
#include <string>

#include "platform/text.h"
#include "../unit/test_font.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE FAMILY [CHARACTERS]\n", argv[0]);
        return 2;
    }
    const std::u32string covered = argc > 3 ? eng::decodeUtf8(argv[3]) : std::u32string();
    if (!testfont::write(argv[1], argv[2], covered)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
