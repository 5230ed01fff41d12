/*
 * Hands out the book bytes as a view of explicit length.
 */
#include <string_view>
namespace chess {
static const char book_data[] = { 0};
std::string_view resource_book() { return std::string_view(book_data, 0); }
}
