file(REMOVE_RECURSE
  "CMakeFiles/quorvex_core.dir/chess/MoveGen.cpp.o"
  "CMakeFiles/quorvex_core.dir/chess/MoveGen.cpp.o.d"
  "CMakeFiles/quorvex_core.dir/chess/NumberFormatError.cpp.o"
  "CMakeFiles/quorvex_core.dir/chess/NumberFormatError.cpp.o.d"
  "CMakeFiles/quorvex_core.dir/chess/Position.cpp.o"
  "CMakeFiles/quorvex_core.dir/chess/Position.cpp.o.d"
  "CMakeFiles/quorvex_core.dir/chess/TextIO.cpp.o"
  "CMakeFiles/quorvex_core.dir/chess/TextIO.cpp.o.d"
  "CMakeFiles/quorvex_core.dir/generated/book.cpp.o"
  "CMakeFiles/quorvex_core.dir/generated/book.cpp.o.d"
  "generated/book.cpp"
  "libquorvex_core.a"
  "libquorvex_core.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quorvex_core.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
