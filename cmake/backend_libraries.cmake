# Libraries the backends are built on, each from a Debian package that scripts/install-deps
# installs.

# Text recognition: Tesseract 5 with Leptonica for its images.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
target_link_libraries(kemu_backends PUBLIC PkgConfig::TESSERACT)
# Tesseract's engine threads through OpenMP; the recogniser turns that off per engine.
find_package(OpenMP REQUIRED COMPONENTS CXX)
target_link_libraries(kemu_backends PRIVATE OpenMP::OpenMP_CXX)
