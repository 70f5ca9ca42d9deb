# What the Windows build takes from the machine, beside the libraries built for the target by
# scripts/target-package: GoogleTest from its sources, and nlohmann's JSON, which is headers only,
# from the host's package (its own folder, never the host's whole include folder).
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(host_json ${CMAKE_BINARY_DIR}/host-json)
file(MAKE_DIRECTORY ${host_json}/include)
file(CREATE_LINK /usr/include/nlohmann ${host_json}/include/nlohmann SYMBOLIC)
file(COPY_FILE /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake
     ${host_json}/nlohmann_jsonConfigVersion.cmake)
file(WRITE ${host_json}/nlohmann_jsonConfig.cmake "
if(NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${host_json}/include)
endif()
")
set(nlohmann_json_DIR ${host_json} CACHE PATH "nlohmann's JSON for the Windows build" FORCE)

# No libpq for Windows here: the history stays in this computer's SQLite file.
set(ETORQ_POSTGRESQL OFF CACHE BOOL "No shared history database for Windows" FORCE)

# Windows 10 and later: the functions the platform layer calls.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                        NOMINMAX)

# The installer that cmake/WindowsInstaller.cmake makes, and tests/package installs.
set(ETORQ_WINDOWS_INSTALLER
    ${CMAKE_BINARY_DIR}/${ETORQ_PACKAGE_NAME}-${PROJECT_VERSION}-setup.exe)
