# Installs the build twice and checks the result:
#   1. cmake --install --prefix WORK_DIR/prefix: exactly the expected files,
#      compressed manual pages, the menu entry naming the installed program,
#      the installed chess answering "uci" with "uciok" and starting the
#      console, and the installed quorvex answering "uci" with the strong
#      engine's defaults, run from an empty directory with an empty
#      environment;
#   2. DESTDIR=WORK_DIR/stage cmake --install --strip --prefix /usr, as the
#      Debian package is made: the same files under stage/usr, the menu
#      entry naming /usr/BINDIR/chess.
# Arguments: BUILD_DIR WORK_DIR GUI BINDIR DOCDIR MAN6DIR DATAROOTDIR.

set(expected
  ${BINDIR}/chess
  ${BINDIR}/quorvex
  ${BINDIR}/quorvex-perft
  ${BINDIR}/quorvex-bench
  ${MAN6DIR}/chess.6.gz
  ${MAN6DIR}/quorvex.6.gz
  ${MAN6DIR}/quorvex-perft.6.gz
  ${MAN6DIR}/quorvex-bench.6.gz
  ${DOCDIR}/README.md
  ${DOCDIR}/copyright)
if(GUI)
  list(APPEND expected
    ${DOCDIR}/casefont.LICENSE
    ${DATAROOTDIR}/applications/quorvex.desktop
    ${DATAROOTDIR}/icons/hicolor/scalable/apps/quorvex.svg)
endif()
list(SORT expected)

function(fail what)
  message(FATAL_ERROR "install check: ${what}")
endfunction()

function(install_into root prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("cmake --install --prefix ${prefix} ${ARGN} failed (${rc}):\n${out}${err}")
  endif()
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root}${prefix} ${root}${prefix}/*)
  list(SORT found)
  if(NOT found STREQUAL expected)
    set(missing ${expected})
    set(extra ${found})
    list(REMOVE_ITEM missing ${found})
    list(REMOVE_ITEM extra ${expected})
    fail("files under ${root}${prefix}: missing [${missing}], unexpected [${extra}]")
  endif()
  foreach(page chess quorvex quorvex-perft quorvex-bench)
    file(READ ${root}${prefix}/${MAN6DIR}/${page}.6.gz magic LIMIT 2 HEX)
    if(NOT magic STREQUAL "1f8b")
      fail("${MAN6DIR}/${page}.6.gz is not gzip data")
    endif()
  endforeach()
  if(GUI)
    file(STRINGS ${root}${prefix}/${DATAROOTDIR}/applications/quorvex.desktop exec REGEX "^Exec=")
    if(NOT exec STREQUAL "Exec=${prefix}/${BINDIR}/chess gui")
      fail("menu entry says '${exec}', not 'Exec=${prefix}/${BINDIR}/chess gui'")
    endif()
  endif()
endfunction()

# Runs an installed program with no environment from an empty directory.
function(run_clean out_var input)
  set(cwd ${WORK_DIR}/elsewhere)
  file(REMOVE_RECURSE ${cwd})
  file(MAKE_DIRECTORY ${cwd})
  file(WRITE ${WORK_DIR}/input.txt "${input}")
  execute_process(COMMAND env -i ${ARGN}
    WORKING_DIRECTORY ${cwd} INPUT_FILE ${WORK_DIR}/input.txt TIMEOUT 60
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("env -i ${ARGN} exited with ${rc}:\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
install_into("" ${prefix})

run_clean(out "uci\nquit\n" ${prefix}/${BINDIR}/chess uci)
if(NOT out MATCHES "id name Quorvex\n" OR NOT out MATCHES "\nuciok\n")
  fail("installed chess uci did not answer uciok:\n${out}")
endif()
run_clean(out "uci\nquit\n" ${prefix}/${BINDIR}/quorvex)
if(NOT out MATCHES "id name Quorvex\n" OR NOT out MATCHES "\nuciok\n"
   OR NOT out MATCHES "\noption name Search type combo default Strong "
   OR NOT out MATCHES "\noption name Evaluation type combo default Neural ")
  fail("installed quorvex did not answer uci with the strong engine's defaults:\n${out}")
endif()
run_clean(out "quit\n" ${prefix}/${BINDIR}/chess)
if(NOT out MATCHES "^Book moves:[0-9]+ " OR NOT out MATCHES "Enter move \\(white\\):")
  fail("installed chess did not start the console:\n${out}")
endif()
run_clean(out "" ${prefix}/${BINDIR}/quorvex-perft
  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 3)
if(NOT out STREQUAL "8902\n")
  fail("installed quorvex-perft printed '${out}', not 8902")
endif()

set(ENV{DESTDIR} ${WORK_DIR}/stage)
install_into(${WORK_DIR}/stage /usr --strip)
unset(ENV{DESTDIR})

file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "install check passed: ${expected}")
