file(REMOVE_RECURSE
  "CMakeFiles/chess.dir/chess/Main.cpp.o"
  "CMakeFiles/chess.dir/chess/Main.cpp.o.d"
  "chess"
  "chess.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/chess.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
