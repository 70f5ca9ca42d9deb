# The installer of the Windows programs (makensis over bin/, scripts/windows-installer/), made
# with every build so that its test installs what was built. Only a release build takes the time
# of its solid LZMA compression; the others are made with zlib, many times faster.
find_program(MAKENSIS makensis REQUIRED)
set(compressor)
if(NOT CMAKE_BUILD_TYPE STREQUAL Release)
    set(compressor "-XSetCompressor /FINAL zlib")
endif()
set(installer_sources ${PROJECT_SOURCE_DIR}/scripts/windows-installer)
add_custom_command(OUTPUT ${ETORQ_WINDOWS_INSTALLER}
    COMMAND ${MAKENSIS} -V1 ${compressor} -DBIN=${ETORQ_BIN_DIR} -DREADME=${installer_sources}/README.txt
        -DVERSION=${PROJECT_VERSION} -DOUTPUT=${ETORQ_WINDOWS_INSTALLER}
        ${installer_sources}/installer.nsi
    DEPENDS eTorqMX33 fwloader KRVINTFC PICBOOT_M data_files
        ${installer_sources}/installer.nsi ${installer_sources}/README.txt
    COMMENT "Windows installer ${ETORQ_WINDOWS_INSTALLER}"
    VERBATIM)
add_custom_target(windows_installer ALL DEPENDS ${ETORQ_WINDOWS_INSTALLER})
