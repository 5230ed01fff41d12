# Writes OUT as a C++ source defining std::string_view chess::resource_SYMBOL()
# with the bytes of IN.
file(READ ${IN} content HEX)
string(LENGTH "${content}" hexlen)
math(EXPR len "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUT}
  "#include <string_view>\n"
  "namespace chess {\n"
  "static const char ${SYMBOL}_data[] = {${bytes} 0};\n"
  "std::string_view resource_${SYMBOL}() { return std::string_view(${SYMBOL}_data, ${len}); }\n"
  "}\n")
