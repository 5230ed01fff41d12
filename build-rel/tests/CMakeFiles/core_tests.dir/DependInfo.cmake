
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt-core/tests/core/MoveGenTest.cpp" "tests/CMakeFiles/core_tests.dir/core/MoveGenTest.cpp.o" "gcc" "tests/CMakeFiles/core_tests.dir/core/MoveGenTest.cpp.o.d"
  "/work/wt-core/tests/core/PerftTest.cpp" "tests/CMakeFiles/core_tests.dir/core/PerftTest.cpp.o" "gcc" "tests/CMakeFiles/core_tests.dir/core/PerftTest.cpp.o.d"
  "/work/wt-core/tests/core/PositionTest.cpp" "tests/CMakeFiles/core_tests.dir/core/PositionTest.cpp.o" "gcc" "tests/CMakeFiles/core_tests.dir/core/PositionTest.cpp.o.d"
  "/work/wt-core/tests/core/TextIOTest.cpp" "tests/CMakeFiles/core_tests.dir/core/TextIOTest.cpp.o" "gcc" "tests/CMakeFiles/core_tests.dir/core/TextIOTest.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt-core/build-rel/CMakeFiles/quorvex_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
