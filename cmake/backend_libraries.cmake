# Libraries the backends are built on, each from a Debian package that scripts/install-deps
# installs.

# Text recognition: Tesseract 5 with Leptonica for its images.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
target_link_libraries(kemu_backends PUBLIC PkgConfig::TESSERACT)
# Tesseract's engine threads through OpenMP; the recogniser turns that off per engine.
find_package(OpenMP REQUIRED COMPONENTS CXX)
target_link_libraries(kemu_backends PRIVATE OpenMP::OpenMP_CXX)

# The simulated desktop's chat-window renderer draws with cairo and its text with FreeType.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(kemu_backends PUBLIC PkgConfig::CAIRO PkgConfig::FREETYPE)

# Image codecs and scaling (src/platform/imaging).
pkg_check_modules(KEMU_IMAGING REQUIRED IMPORTED_TARGET libpng libjpeg libtiff-4 cairo zlib)
target_link_libraries(kemu_backends PUBLIC PkgConfig::KEMU_IMAGING)
