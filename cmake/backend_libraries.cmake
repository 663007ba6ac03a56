# Libraries the backends are built on, each from a Debian package that scripts/install-deps
# installs.

# Image codecs and scaling (src/platform/imaging).
pkg_check_modules(KEMU_IMAGING REQUIRED IMPORTED_TARGET libpng libjpeg libtiff-4 cairo zlib)
target_link_libraries(kemu_backends PUBLIC PkgConfig::KEMU_IMAGING)
