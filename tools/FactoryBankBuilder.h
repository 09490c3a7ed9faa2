// Builds the factory bank resource from the factory program table with the
// plug-in's own chunk writer.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> buildFactoryBankResource();
