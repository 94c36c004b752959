# SPDX-License-Identifier: GPL-3.0-or-later
# Installation and packages.
#   cmake --install build --prefix P   P/bin/tavrilo, P/share/man/man6/tavrilo.6,
#                                      README, licence and changelog in P/share/doc/tavrilo,
#                                      the README's documents in P/share/doc/tavrilo/doc
#   -DTAVRILO_DEBIAN_LAYOUT=ON         the layout of the Debian package instead:
#                                      P/games/tavrilo, gzipped man page and changelog,
#                                      a machine-readable copyright file
#   cpack -G DEB                       tavrilo_VERSION_amd64.deb, always in the Debian layout
#   cpack -G ZIP (mingw-w64 build)     tavrilo-VERSION-windows-x86_64.zip: tavrilo.exe,
#                                      README.txt, COPYING.txt, LICENSE.txt, CHANGELOG.txt,
#                                      doc/*.md
option(TAVRILO_DEBIAN_LAYOUT "cmake --install puts the files where the Debian package has them (games/, compressed man page)" OFF)
set(TAVRILO_PACKAGE_CONTACT "Quorvane <quorvane@tavrilo.invalid>" CACHE STRING
    "Maintainer of the Debian package and upstream contact of its copyright file")

# The full text of the licence, which the Windows zip carries; Debian's
# base-files has it.
find_file(TAVRILO_LICENSE_TEXT GPL-3 PATHS /usr/share/common-licenses NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          DOC "Full text of the GNU General Public License version 3, copied into the Windows zip")

configure_file(${PROJECT_SOURCE_DIR}/doc/tavrilo.6.in ${PROJECT_BINARY_DIR}/doc/tavrilo.6 @ONLY)
# The documents the README links to go beside it, in doc/, so that its links
# lead somewhere in every installation.
file(GLOB tavrilo_documents CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.md)

if(WIN32)
  # A zip to unpack anywhere: everything side by side, text files named so
  # that Windows opens them.
  install(TARGETS tavrilo RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
  install(FILES ${tavrilo_documents} DESTINATION doc)
  install(FILES ${PROJECT_SOURCE_DIR}/COPYING DESTINATION . RENAME COPYING.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION . RENAME CHANGELOG.txt)
  if(TAVRILO_LICENSE_TEXT)
    install(FILES ${TAVRILO_LICENSE_TEXT} DESTINATION . RENAME LICENSE.txt)
  else()
    install(CODE "message(FATAL_ERROR \"the full licence text (GPL-3) was not found: set TAVRILO_LICENSE_TEXT\")")
  endif()
else()
  include(GNUInstallDirs)
  set(tavrilo_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavrilo)
  set(tavrilo_mandir ${CMAKE_INSTALL_MANDIR}/man6)

  # What only the Debian layout has: the man page and the changelog gzipped
  # as Debian wants them (gzip -9n, no name or time stamp), the changelog in
  # Debian's format made from CHANGELOG.md, the copyright file.
  find_program(TAVRILO_GZIP gzip)
  set(debian_dir ${PROJECT_BINARY_DIR}/debian)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${debian_dir}/copyright @ONLY)
  if(TAVRILO_GZIP)
    add_custom_command(
      OUTPUT ${debian_dir}/tavrilo.6.gz ${debian_dir}/changelog.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/doc/tavrilo.6 ${debian_dir}/tavrilo.6
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${debian_dir}/changelog
              -DPACKAGE=tavrilo -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${TAVRILO_PACKAGE_CONTACT}
              -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
      COMMAND ${TAVRILO_GZIP} -9nf ${debian_dir}/tavrilo.6 ${debian_dir}/changelog
      DEPENDS ${PROJECT_BINARY_DIR}/doc/tavrilo.6 ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
      COMMENT "Debian man page and changelog"
      VERBATIM)
    add_custom_target(tavrilo_debian_files ALL DEPENDS ${debian_dir}/tavrilo.6.gz ${debian_dir}/changelog.gz)
  endif()

  # install_layout(DEBIAN COMPONENT [EXCLUDE_FROM_ALL]): the install rules
  # of one layout.
  function(install_layout debian component)
    set(more ${ARGN})
    if(debian)
      install(TARGETS tavrilo RUNTIME DESTINATION games COMPONENT ${component} ${more})
      # Stripped as Debian's own packages are, without the compiler's notes.
      if(CMAKE_STRIP)
        install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/tavrilo\" COMMAND_ERROR_IS_FATAL ANY)"
                COMPONENT ${component} ${more})
      endif()
      install(FILES ${debian_dir}/tavrilo.6.gz DESTINATION ${tavrilo_mandir} COMPONENT ${component} ${more})
      install(FILES ${PROJECT_SOURCE_DIR}/README.md ${debian_dir}/copyright ${debian_dir}/changelog.gz
              DESTINATION ${tavrilo_docdir} COMPONENT ${component} ${more})
      install(FILES ${tavrilo_documents} DESTINATION ${tavrilo_docdir}/doc COMPONENT ${component} ${more})
    else()
      install(TARGETS tavrilo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component} ${more})
      install(FILES ${PROJECT_BINARY_DIR}/doc/tavrilo.6 DESTINATION ${tavrilo_mandir} COMPONENT ${component} ${more})
      install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/COPYING ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              DESTINATION ${tavrilo_docdir} COMPONENT ${component} ${more})
      install(FILES ${tavrilo_documents} DESTINATION ${tavrilo_docdir}/doc COMPONENT ${component} ${more})
    endif()
  endfunction()
  if(TAVRILO_DEBIAN_LAYOUT AND NOT TAVRILO_GZIP)
    message(FATAL_ERROR "the Debian layout needs gzip")
  endif()
  install_layout(${TAVRILO_DEBIAN_LAYOUT} tavrilo)
  # The DEB generator installs this component alone (packaging/CPackOptions.cmake).
  if(TAVRILO_GZIP)
    install_layout(ON debian EXCLUDE_FROM_ALL)
  endif()
endif()

set(CPACK_PACKAGE_NAME tavrilo)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT ${TAVRILO_PACKAGE_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/CPackOptions.cmake)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/tavrilo$")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tavrilo-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # CPack puts the summary in front as the first line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tavrilo plays chess through a chess interface, a tournament manager or a bot
that speaks the Universal Chess Interface (UCI) protocol, such as
cutechess-cli, PyChess, Scid vs. PC or python-chess. It searches on one
thread with iterative deepening over an alpha-beta search with a
transposition table of 32 to 512 MB, and can ponder on the opponent's time.

Beside the protocol it counts move trees (go perft), shows its static
evaluation (eval) and runs a fixed benchmark whose node count is the
signature of its search (tavrilo bench).")
endif()
include(CPack)
