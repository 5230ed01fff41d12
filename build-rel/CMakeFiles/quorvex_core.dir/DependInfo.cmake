
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt-core/chess/MoveGen.cpp" "CMakeFiles/quorvex_core.dir/chess/MoveGen.cpp.o" "gcc" "CMakeFiles/quorvex_core.dir/chess/MoveGen.cpp.o.d"
  "/work/wt-core/chess/NumberFormatError.cpp" "CMakeFiles/quorvex_core.dir/chess/NumberFormatError.cpp.o" "gcc" "CMakeFiles/quorvex_core.dir/chess/NumberFormatError.cpp.o.d"
  "/work/wt-core/chess/Position.cpp" "CMakeFiles/quorvex_core.dir/chess/Position.cpp.o" "gcc" "CMakeFiles/quorvex_core.dir/chess/Position.cpp.o.d"
  "/work/wt-core/chess/TextIO.cpp" "CMakeFiles/quorvex_core.dir/chess/TextIO.cpp.o" "gcc" "CMakeFiles/quorvex_core.dir/chess/TextIO.cpp.o.d"
  "/work/wt-core/build-rel/generated/book.cpp" "CMakeFiles/quorvex_core.dir/generated/book.cpp.o" "gcc" "CMakeFiles/quorvex_core.dir/generated/book.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
