# Installation (cmake --install) and the Debian package (cpack -G DEB).
#
# Layout under the prefix, as a Debian game expects it:
#   games/chess, games/quorvex, games/quorvex-perft, games/quorvex-bench
#   share/man/man6/chess.6.gz, quorvex.6.gz, quorvex-perft.6.gz, quorvex-bench.6.gz
#   share/doc/PACKAGE/README.md, copyright (+ casefont.LICENSE, full build)
#   share/applications/quorvex.desktop, share/icons/hicolor/scalable/apps/quorvex.svg
#                                                            (full build only)
# PACKAGE is quorvex for the full build and quorvex-console for the console
# build; the two packages hold the same program names and conflict.
# The program needs no file at run time: the book and the font are built in.
include(GNUInstallDirs)

set(QUORVEX_INSTALL_BINDIR games CACHE STRING
  "Directory under the prefix for chess and its tools (Debian keeps games in /usr/games)")
if(QUORVEX_GUI)
  set(QUORVEX_PACKAGE_NAME quorvex)
  set(QUORVEX_OTHER_PACKAGE quorvex-console)
else()
  set(QUORVEX_PACKAGE_NAME quorvex-console)
  set(QUORVEX_OTHER_PACKAGE quorvex)
endif()
set(QUORVEX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUORVEX_PACKAGE_NAME})
set(QUORVEX_INSTALL_MAN6DIR ${CMAKE_INSTALL_MANDIR}/man6)

install(TARGETS chess quorvex RUNTIME DESTINATION ${QUORVEX_INSTALL_BINDIR})

# The installed path of program name, as install(CODE) must spell it: with
# a relative directory the prefix is only known at install time.
function(quorvex_installed_program name out)
  if(IS_ABSOLUTE "${QUORVEX_INSTALL_BINDIR}")
    set(${out} "${QUORVEX_INSTALL_BINDIR}/${name}" PARENT_SCOPE)
  else()
    set(${out} "\${CMAKE_INSTALL_PREFIX}/${QUORVEX_INSTALL_BINDIR}/${name}" PARENT_SCOPE)
  endif()
endfunction()

# The tools keep their build names (tools/perft, tools/bench) in the build
# tree; installed they carry the package's name, since plain "perft" and
# "bench" would collide with other programs on the PATH.
# install(TARGETS) cannot rename, so they go as plain programs and are
# stripped here when the install asks for it (cpack, cmake --install --strip).
foreach(tool perft bench)
  if(NOT TARGET ${tool})
    continue()
  endif()
  install(PROGRAMS $<TARGET_FILE:${tool}> DESTINATION ${QUORVEX_INSTALL_BINDIR} RENAME quorvex-${tool})
  quorvex_installed_program(quorvex-${tool} tool_path)
  set(tool_path "\$ENV{DESTDIR}${tool_path}")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"${tool_path}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ")
endforeach()

# Manual pages, compressed as Debian ships them (man reads them either way).
set(QUORVEX_MAN_PAGES chess.6 quorvex.6 quorvex-perft.6 quorvex-bench.6)
set(QUORVEX_MAN_OUTPUTS)
foreach(page ${QUORVEX_MAN_PAGES})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
    COMMENT "Compressing man/${page}"
    VERBATIM)
  list(APPEND QUORVEX_MAN_OUTPUTS ${out})
endforeach()
add_custom_target(manpages ALL DEPENDS ${QUORVEX_MAN_OUTPUTS})
install(FILES ${QUORVEX_MAN_OUTPUTS} DESTINATION ${QUORVEX_INSTALL_MAN6DIR})

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/copyright
  DESTINATION ${QUORVEX_INSTALL_DOCDIR})

if(QUORVEX_GUI)
  # The font is built into the program; its licence travels with it.
  install(FILES ${CMAKE_SOURCE_DIR}/gui/casefont.LICENSE DESTINATION ${QUORVEX_INSTALL_DOCDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/data/quorvex.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  # The menu entry names the program by its full installed path, which is
  # only known at install time (cmake --install --prefix, or cpack's /usr).
  quorvex_installed_program(chess chess_path)
  install(CODE "
    set(QUORVEX_CHESS_PATH \"${chess_path}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/data/quorvex.desktop.in\"
                   \"${CMAKE_BINARY_DIR}/desktop/quorvex.desktop\" @ONLY)
  ")
  install(FILES ${CMAKE_BINARY_DIR}/desktop/quorvex.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
endif()

# Debian package: cpack -G DEB in the build directory (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVEX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_CONTACT "Quorvex developers <quorvex@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvex developers <quorvex@example.org>")
# dpkg-shlibdeps works out the library packages (libc, libstdc++, libssl,
# Qt) from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONFLICTS ${QUORVEX_OTHER_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_REPLACES ${QUORVEX_OTHER_PACKAGE})
if(QUORVEX_GUI)
  # Qt loads its window-system plugin at run time, so no library scan finds
  # it; without it the window cannot open.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess program: console, UCI engine and Qt window")
  set(CPACK_PACKAGE_DESCRIPTION
    "Quorvex plays chess against you in a text console (chess), in a desktop
window (chess gui), or serves as a UCI engine for chess user interfaces
such as xboard through PolyGlot (chess uci). quorvex is the strong engine
(strong search, neural evaluation) as a UCI engine of its own. This build
has an empty opening book. The tools quorvex-perft and quorvex-bench check
the move generator and the search.")
else()
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess program: console and UCI engine, no window")
  set(CPACK_PACKAGE_DESCRIPTION
    "Quorvex plays chess against you in a text console (chess) or serves as a
UCI engine for chess user interfaces such as xboard through PolyGlot
(chess uci). quorvex is the strong engine (strong search, neural
evaluation) as a UCI engine of its own. This build has no graphical front
end and needs no Qt; it plays from a built-in opening book. The tools
quorvex-perft and quorvex-bench check the move generator and the search.")
endif()
include(CPack)
