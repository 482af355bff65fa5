# Third-party packages, all from Debian (installed by scripts/setup).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Libraries the player calls at every start (xxHash, LZ4, zlib, the collector, mbedTLS) are
# linked from the archives their Debian development packages ship. Each shared library in
# the program's global scope is one more object every symbol look-up searches while the
# graphics driver loads (the driver's own symbols are searched for there first), and each
# pays its own symbol relocations at every start.
#   kolvi_link_archives(<imported target>): its shared libraries replaced by their archives.
function(kolvi_link_archives target)
  get_target_property(libraries ${target} INTERFACE_LINK_LIBRARIES)
  set(archives)
  foreach(library IN LISTS libraries)
    if(library MATCHES "^(.+)\\.so$")
      if(NOT EXISTS "${CMAKE_MATCH_1}.a")
        message(FATAL_ERROR "${target}: ${CMAKE_MATCH_1}.a is missing (its -dev package ships it)")
      endif()
      set(library "${CMAKE_MATCH_1}.a")
    endif()
    list(APPEND archives "${library}")
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${archives}")
endfunction()

pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
kolvi_link_archives(PkgConfig::XXHASH)

# mbedTLS has no pkg-config file: the three archives as targets of the names the build
# links, each after the ones it calls.
foreach(part IN ITEMS mbedcrypto mbedx509 mbedtls)
  find_library(KOLVI_${part}_ARCHIVE lib${part}.a REQUIRED)
  add_library(${part} STATIC IMPORTED GLOBAL)
  set_target_properties(${part} PROPERTIES IMPORTED_LOCATION ${KOLVI_${part}_ARCHIVE})
endforeach()
set_target_properties(mbedx509 PROPERTIES INTERFACE_LINK_LIBRARIES mbedcrypto)
set_target_properties(mbedtls PROPERTIES INTERFACE_LINK_LIBRARIES mbedx509)

if(KOLVI_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KOLVI_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
kolvi_link_archives(PkgConfig::LZ4)

# RapidJSON (header only): every translation unit that includes it must agree on the
# writer's default flags, so they are set once here. Non-finite numbers are written as
# NaN, Infinity and -Infinity (the JSON reader accepts them back).
add_compile_definitions(RAPIDJSON_WRITE_DEFAULT_FLAGS=kWriteNanAndInfFlag)

# The LZMA SDK ships as C sources (lzma-dev); the decoder goes into the engine,
# the encoder only into tools and tests that write archives.
find_path(LZMASDK_DIR lzma/LzmaDec.c REQUIRED)
add_library(lzmasdk_dec STATIC ${LZMASDK_DIR}/lzma/LzmaDec.c)
target_compile_definitions(lzmasdk_dec PUBLIC _7ZIP_ST)
add_library(lzmasdk_enc STATIC ${LZMASDK_DIR}/lzma/LzmaEnc.c ${LZMASDK_DIR}/lzma/LzFind.c)
target_compile_definitions(lzmasdk_enc PUBLIC _7ZIP_ST)

# Image files: PNG and JPEG (libjpeg-turbo with the version-62 API).
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
