# Third-party packages, all from Debian (installed by scripts/setup).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

if(KOLVI_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KOLVI_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)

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
