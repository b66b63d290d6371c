# What `cmake --install` puts in place and how CPack makes the Debian package
# of it (`cpack -G DEB` in the build directory, or scripts/package).
#
# The package is a native Debian package: its documentation directory holds
# the machine-readable copyright file (copyright), the changelog in Debian's
# form compressed (changelog.gz), the README and the examples; the manual
# pages are compressed. The compressed files are made at build time with
# `gzip -9n`, which leaves out the name and time, so two builds give the
# same bytes.

include(GNUInstallDirs)
set(NORVASK_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(NORVASK_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${NORVASK_PACKAGING_OUT}/examples)

# Writes OUT as SOURCE compressed with gzip -9n.
function(norvask_gzip source out)
  add_custom_command(
    OUTPUT ${out}
    COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${source} ${out}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()

set(norvask_man_pages "")
foreach(page norvask.1 norvask-setup.1)
  norvask_gzip(${PROJECT_SOURCE_DIR}/doc/${page} ${NORVASK_PACKAGING_OUT}/${page}.gz)
  list(APPEND norvask_man_pages ${NORVASK_PACKAGING_OUT}/${page}.gz)
endforeach()
norvask_gzip(${NORVASK_PACKAGING}/changelog ${NORVASK_PACKAGING_OUT}/changelog.gz)

# The sample system's configuration as text, from the program that makes it.
set(norvask_setup_example ${NORVASK_PACKAGING_OUT}/examples/setup.txt)
set(norvask_settings_examples ${NORVASK_PACKAGING_OUT}/examples/NORVASK.CFG
                              ${NORVASK_PACKAGING_OUT}/examples/ECHOLIST.NA)
add_custom_command(
  OUTPUT ${norvask_setup_example} ${norvask_settings_examples}
  COMMAND ${NORVASK_PACKAGING}/make-setup-example $<TARGET_FILE:norvask-setup>
          ${NORVASK_PACKAGING}/examples/setup-header.txt ${norvask_setup_example}
  DEPENDS norvask-setup ${NORVASK_PACKAGING}/make-setup-example ${NORVASK_PACKAGING}/examples/setup-header.txt
  COMMENT "Writing the sample system's configuration as text"
  VERBATIM)

add_custom_target(norvask_package_files ALL DEPENDS ${norvask_man_pages} ${NORVASK_PACKAGING_OUT}/changelog.gz
                                                    ${norvask_setup_example})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
install(TARGETS norvask norvask-setup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${norvask_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence stands in the copyright file, as Debian keeps it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${NORVASK_PACKAGING}/copyright ${NORVASK_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(norvask_examples ${NORVASK_PACKAGING}/examples)
install(FILES ${norvask_setup_example} ${norvask_settings_examples} ${norvask_examples}/README ${norvask_examples}/norvask.service
              ${norvask_examples}/norvask.timer ${norvask_examples}/norvask.logrotate
              ${norvask_examples}/mailer-event.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${norvask_examples}/after-toss.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The maintainer named in the package; a packager of another build sets their own.
set(NORVASK_MAINTAINER "Seed a692acd3 maintainers <maintainers@users.noreply.c-seed-a692acd3.example>"
    CACHE STRING "The Maintainer field of the Debian package: name <address>")

file(READ ${NORVASK_PACKAGING}/description norvask_description)
set(CPACK_PACKAGE_NAME norvask)
set(CPACK_PACKAGE_VENDOR "The Norvask developers")
set(CPACK_PACKAGE_CONTACT "${NORVASK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "creates FidoNet echomail areas from GEcho's bad-echo board")
set(CPACK_PACKAGE_DESCRIPTION "${norvask_description}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NORVASK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${norvask_description}")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
