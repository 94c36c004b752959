# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB")
  # The package holds the Debian layout, installed as the component
  # "debian" alone, under /usr.
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 project_name)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${build_dir};${project_name};debian;/")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
