// Writes the factory bank resource: make-factory-bank OUTPUT.fxb
#include <cstdio>

#include "tools/FactoryBankBuilder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-factory-bank OUTPUT.fxb\n");
        return 2;
    }
    const std::vector<std::uint8_t> bank = buildFactoryBankResource();
    std::FILE* out = std::fopen(argv[1], "wb");
    // The tests run left to right, so a failed open never reaches fwrite, and fclose is checked
    // because buffered bytes may reach the disk, and fail, only there.
    if (!out || std::fwrite(bank.data(), 1, bank.size(), out) != bank.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make-factory-bank: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
