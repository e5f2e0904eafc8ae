# Installation and packages: what `cmake --install` puts beside the binary, the Debian package
# (`cpack -G DEB`) and the Windows zip (`cpack -G ZIP`, from the mingw-w64 build).
#
# Files that other parts of the build generate are installed when the build says it makes
# them. Set these in the top-level directory's scope (from a subdirectory: PARENT_SCOPE or
# CACHE INTERNAL), anywhere in the configure run; they are read once the top-level
# CMakeLists.txt has been processed:
#   OSTREL_MANPAGE          absolute path of the generated manual page, ostrel_wireframe.1
#   OSTREL_COMPLETIONS_DIR  folder holding the generated completions, named
#                           ostrel_wireframe.bash, _ostrel_wireframe (zsh), ostrel_wireframe.fish
#   OSTREL_DOC_TARGETS      the targets that generate them; the target ostrel_package_inputs
#                           builds these and the tool, everything a package needs
# A file named here that the build did not make fails the installation loudly.
#
# Where everything goes, under the prefix:
#   bin/ostrel_wireframe
#   share/doc/ostrel-wireframe/README.md, LICENSE
#   share/man/man1/ostrel_wireframe.1
#   share/bash-completion/completions/ostrel_wireframe
#   share/zsh/site-functions/_ostrel_wireframe
#   share/fish/vendor_completions.d/ostrel_wireframe.fish
# The .deb (prefix /usr) differs as Debian asks: the manual page and a changelog gzipped, the
# machine-readable `copyright` file (which holds the licence) in place of LICENSE, and the zsh
# completion in share/zsh/vendor-completions, which Debian's zsh searches. The Windows zip holds
# bin/ostrel_wireframe.exe (static), README.md, LICENSE.txt and NOTICES.txt.
#
# Install components: the default one ("Unspecified") everywhere, "generic" for an install
# outside a Debian package and the zip, "debian" (excluded from a plain install) for the .deb.

set(OSTREL_DOC_NAME ostrel-wireframe)  # Debian's package name, also the doc folder's name
set(OSTREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(OSTREL_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)
set(OSTREL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${OSTREL_DOC_NAME})
# Directories that packages create are world-readable and writable by their owner only,
# whatever the umask of the user who builds them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # A zip is unpacked and read in Explorer: the texts at its top, with extensions Windows knows.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt
    COMPONENT generic)
  # The notices of every library linked into the .exe: those the Debian package lists, and the
  # mingw-w64 runtime that only the static Windows program carries.
  file(READ ${OSTREL_PACKAGING_DIR}/copyright ostrel_notices)
  file(READ ${OSTREL_PACKAGING_DIR}/notices-windows.txt ostrel_notices_windows)
  file(CONFIGURE OUTPUT ${OSTREL_PACKAGING_BINARY_DIR}/NOTICES.txt
    CONTENT "${ostrel_notices}\n${ostrel_notices_windows}" @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${OSTREL_PACKAGING_BINARY_DIR}/NOTICES.txt DESTINATION . COMPONENT generic)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${OSTREL_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${OSTREL_INSTALL_DOCDIR}
    COMPONENT generic)
  install(FILES ${OSTREL_PACKAGING_DIR}/copyright DESTINATION ${OSTREL_INSTALL_DOCDIR}
    COMPONENT debian EXCLUDE_FROM_ALL)
  find_program(OSTREL_GZIP gzip)
endif()

# Installs SOURCE gzipped (-9, no name or time stamp, so the package is reproducible) as NAME in
# DESTINATION for COMPONENT. The file is compressed at install time, when a generated SOURCE
# exists.
function(ostrel_install_gzipped source destination name component)
  if(NOT OSTREL_GZIP)
    message(FATAL_ERROR "gzip is needed to install ${name} for the ${component} package")
  endif()
  set(compressed ${OSTREL_PACKAGING_BINARY_DIR}/${name})
  install(CODE "
    file(MAKE_DIRECTORY \"${OSTREL_PACKAGING_BINARY_DIR}\")
    execute_process(COMMAND \"${OSTREL_GZIP}\" -9 -n -c \"${source}\"
      OUTPUT_FILE \"${compressed}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"gzip ${source}: \${status}\")
    endif()" COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${compressed} DESTINATION ${destination} COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endfunction()

if(NOT WIN32)
  # Debian's changelog for a native package: usr/share/doc/<package>/changelog.gz. Its newest
  # entry is the version being released; a new version in project() needs its entry.
  file(STRINGS ${OSTREL_PACKAGING_DIR}/changelog ostrel_changelog_top LIMIT_COUNT 1)
  string(REGEX MATCH "^${OSTREL_DOC_NAME} \\(([^)]*)\\)" ostrel_changelog_top
    "${ostrel_changelog_top}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(WARNING "packaging/changelog: the newest entry is version ${CMAKE_MATCH_1}, "
      "the project's version is ${PROJECT_VERSION}")
  endif()
  ostrel_install_gzipped(${OSTREL_PACKAGING_DIR}/changelog ${OSTREL_INSTALL_DOCDIR}
    changelog.gz debian)
endif()

# The generated manual page and completions, installed once the whole configure run has said
# whether it makes them.
function(ostrel_install_generated_docs)
  add_custom_target(ostrel_package_inputs DEPENDS ostrel_wireframe)
  if(OSTREL_DOC_TARGETS)
    add_dependencies(ostrel_package_inputs ${OSTREL_DOC_TARGETS})
  endif()
  if(WIN32)
    return()  # no manual page or shell completion for Windows
  endif()
  set(mandir ${CMAKE_INSTALL_MANDIR}/man1)
  if(OSTREL_MANPAGE)
    install(FILES ${OSTREL_MANPAGE} DESTINATION ${mandir} COMPONENT generic)
    ostrel_install_gzipped(${OSTREL_MANPAGE} ${mandir} ostrel_wireframe.1.gz debian)
  endif()
  if(OSTREL_COMPLETIONS_DIR)
    set(from ${OSTREL_COMPLETIONS_DIR})
    # bash-completion loads a command's completion from a file named after the command.
    install(FILES ${from}/ostrel_wireframe.bash RENAME ostrel_wireframe
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    install(FILES ${from}/ostrel_wireframe.fish
      DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
    install(FILES ${from}/_ostrel_wireframe
      DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions COMPONENT generic)
    install(FILES ${from}/_ostrel_wireframe
      DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
      COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
  # What the test of the package expects, written where scripts/package-test.sh reads it.
  set(manpage_installed NO)
  if(OSTREL_MANPAGE)
    set(manpage_installed YES)
  endif()
  set(completions_installed NO)
  if(OSTREL_COMPLETIONS_DIR)
    set(completions_installed YES)
  endif()
  file(WRITE ${OSTREL_PACKAGING_BINARY_DIR}/package-contents.env
    "manpage=${manpage_installed}\ncompletions=${completions_installed}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL ostrel_install_generated_docs)

# Packages. The version is the project's; a Debian native package has no revision.
set(CPACK_PACKAGE_NAME ${OSTREL_DOC_NAME})
set(CPACK_PACKAGE_VENDOR "The Ostrel Wireframe developers")
set(CPACK_PACKAGE_CONTACT "The Ostrel Wireframe developers <ostrel-wireframe@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
file(STRINGS ${OSTREL_PACKAGING_DIR}/description ostrel_description_lines LIMIT_COUNT 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ostrel_description_lines}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_GENERATOR ZIP)
if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
endif()

# Debian: the long description follows the summary line of packaging/description.
file(READ ${OSTREL_PACKAGING_DIR}/description ostrel_description)
string(FIND "${ostrel_description}" "\n" ostrel_summary_end)
math(EXPR ostrel_summary_end "${ostrel_summary_end} + 1")
string(SUBSTRING "${ostrel_description}" ${ostrel_summary_end} -1
  CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # ostrel-wireframe_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the dependencies come from dpkg-shlibdeps
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Windows: bin\ostrel_wireframe.exe and the texts inside ostrel-wireframe-<version>-win64.
if(WIN32)
  set(CPACK_SYSTEM_NAME win64)
endif()

# Debian links its programs with immediate binding, so that the whole relocation table is
# read-only before main() runs (full RELRO).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(ostrel_wireframe PRIVATE LINKER:-z,relro LINKER:-z,now)
endif()

# Debian strips a package's programs of the compiler's .comment and .note sections too, as
# dh_strip does; cpack's own strip leaves them.
if(NOT WIN32 AND CMAKE_STRIP)
  set(CPACK_PRE_BUILD_SCRIPTS ${OSTREL_PACKAGING_BINARY_DIR}/strip-comments.cmake)
  file(CONFIGURE OUTPUT ${CPACK_PRE_BUILD_SCRIPTS} @ONLY CONTENT [=[
# Written by cmake/packaging.cmake: run by cpack on the staged files, before packing them.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*")
  list(FILTER programs INCLUDE REGEX "/bin/ostrel_wireframe$")
  foreach(program IN LISTS programs)
    execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note
      "${program}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip ${program}: ${status}")
    endif()
  endforeach()
endif()
]=])
endif()

# Which components each generator takes, decided when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${OSTREL_PACKAGING_BINARY_DIR}/package-components.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} [=[
# Written by cmake/packaging.cmake: the .deb takes the default and Debian components in one
# package; every other generator installs as `cmake --install` does.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL Unspecified debian)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
]=])

include(CPack)
