# The time zone table compiled into the Windows build (src/tzdb): kv_tzgen
# reads the build machine's time zone database (Debian: tzdata) and the
# Unicode CLDR's mapping of Windows zone names (Debian: unicode-cldr-core)
# and writes a C++ source. kv_tzgen runs on the build machine: in a cross
# build it is compiled with the build machine's own compiler.
set(KV_ZONEINFO_DIR /usr/share/zoneinfo CACHE PATH "Time zone database (TZif files) for the compiled-in table")
find_file(KV_WINDOWS_ZONES windowsZones.xml
  PATHS /usr/share/unicode/cldr/common/supplemental /usr/share/unicode/cldr/supplemental
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT EXISTS ${KV_ZONEINFO_DIR}/UTC)
  message(FATAL_ERROR "No time zone database in ${KV_ZONEINFO_DIR} (Debian: tzdata)")
endif()
set(kv_windows_zones ${KV_WINDOWS_ZONES})
if(NOT KV_WINDOWS_ZONES)
  if(WIN32)
    message(FATAL_ERROR "windowsZones.xml not found (Debian: unicode-cldr-core)")
  endif()
  # Only the tests of a native build use the table: without the mapping,
  # its test of Windows names fails.
  message(WARNING "windowsZones.xml not found (Debian: unicode-cldr-core): no Windows zone names in the table")
  set(kv_windows_zones -)
endif()

set(kv_tzdb_dir ${PROJECT_SOURCE_DIR}/src/tzdb)
set(kv_tzgen_sources ${kv_tzdb_dir}/gen/tzgen.cpp ${kv_tzdb_dir}/tzrule.cpp)
if(CMAKE_CROSSCOMPILING)
  find_program(KV_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(kv_tzgen ${CMAKE_BINARY_DIR}/kv_tzgen)
  add_custom_command(OUTPUT ${kv_tzgen}
    COMMAND ${KV_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I${kv_tzdb_dir}
            -o ${kv_tzgen} ${kv_tzgen_sources}
    DEPENDS ${kv_tzgen_sources} ${kv_tzdb_dir}/tzrule.h
    COMMENT "Building kv_tzgen for the build machine"
    VERBATIM)
else()
  add_executable(kv_tzgen ${kv_tzgen_sources})
  target_include_directories(kv_tzgen PRIVATE ${kv_tzdb_dir})
  set(kv_tzgen kv_tzgen)
endif()

set(KV_TZDB_TABLE ${CMAKE_BINARY_DIR}/tzdb/tzdb_table.cpp)
set(kv_tzdb_deps ${kv_tzgen})
if(EXISTS ${KV_ZONEINFO_DIR}/tzdata.zi)
  list(APPEND kv_tzdb_deps ${KV_ZONEINFO_DIR}/tzdata.zi) # changes with every release
endif()
if(KV_WINDOWS_ZONES)
  list(APPEND kv_tzdb_deps ${KV_WINDOWS_ZONES})
endif()
add_custom_command(OUTPUT ${KV_TZDB_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tzdb
  COMMAND ${kv_tzgen} ${KV_ZONEINFO_DIR} ${kv_windows_zones} ${KV_TZDB_TABLE}
  DEPENDS ${kv_tzdb_deps}
  COMMENT "Making the time zone table from ${KV_ZONEINFO_DIR}"
  VERBATIM)
