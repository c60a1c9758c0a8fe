# QUILLON_CPU_TYPE: the architecture the programs are built for, as Debian
# names it ("amd64", "arm64", ...). The update check sends it to the server,
# which offers the package of that architecture.
#
# Taken, in this order, from the cache (-DQUILLON_CPU_TYPE=...), from
# DEB_HOST_ARCH (set by dpkg-buildpackage, also when cross-building), from
# dpkg on a native build, and from the target processor CMake knows.

function(_quillon_debian_arch_of processor out)
  string(TOLOWER "${processor}" p)
  set(arch "")
  if(p MATCHES "^(x86_64|amd64|x64)$")
    set(arch amd64)
  elseif(p MATCHES "^(aarch64|arm64|armv8.*)$")
    set(arch arm64)
  elseif(p MATCHES "^(i[3-6]86|x86)$")
    set(arch i386)
  elseif(p MATCHES "^armv7")
    set(arch armhf)
  elseif(p MATCHES "^(ppc64le|powerpc64le)$")
    set(arch ppc64el)
  elseif(p MATCHES "^(s390x|riscv64|mips64el|loong64)$")
    set(arch ${p})
  elseif(p STREQUAL "loongarch64")
    set(arch loong64)
  endif()
  set(${out} "${arch}" PARENT_SCOPE)
endfunction()

set(QUILLON_CPU_TYPE "" CACHE STRING "Debian architecture of the build (empty: found out)")
set(_quillon_cpu_type "${QUILLON_CPU_TYPE}")
if(_quillon_cpu_type STREQUAL "" AND NOT "$ENV{DEB_HOST_ARCH}" STREQUAL "")
  set(_quillon_cpu_type "$ENV{DEB_HOST_ARCH}")
endif()
if(_quillon_cpu_type STREQUAL "" AND NOT CMAKE_CROSSCOMPILING)
  find_program(QUILLON_DPKG dpkg)
  mark_as_advanced(QUILLON_DPKG)
  if(QUILLON_DPKG)
    execute_process(COMMAND ${QUILLON_DPKG} --print-architecture
      OUTPUT_VARIABLE _quillon_cpu_type OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _dpkg_rc ERROR_QUIET)
    if(NOT _dpkg_rc EQUAL 0)
      set(_quillon_cpu_type "")
    endif()
  endif()
endif()
if(_quillon_cpu_type STREQUAL "")
  _quillon_debian_arch_of("${CMAKE_SYSTEM_PROCESSOR}" _quillon_cpu_type)
endif()
if(NOT _quillon_cpu_type MATCHES "^[a-z0-9]+$")
  message(FATAL_ERROR "The Debian architecture of this build is not known (processor "
    "\"${CMAKE_SYSTEM_PROCESSOR}\", found \"${_quillon_cpu_type}\"): set QUILLON_CPU_TYPE, e.g. "
    "-DQUILLON_CPU_TYPE=arm64")
endif()
set(QUILLON_DEBIAN_ARCH "${_quillon_cpu_type}")
message(STATUS "Debian architecture of the build: ${QUILLON_DEBIAN_ARCH}")
