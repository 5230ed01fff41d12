// Resources built into the program at build time (see cmake/EmbedFile.cmake).
#pragma once

#include <string_view>

namespace chess {

// The opening book text, book.txt.
std::string_view resource_book();

} // namespace chess
