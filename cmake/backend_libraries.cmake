# Libraries the backends are built on, each from a Debian package that scripts/install-deps
# installs.

# Text recognition: Tesseract 5 with Leptonica for its images. The recogniser (kemu_tesseract)
# reaches the agent as a module loaded at the first recognition (kemu-text.so), since Tesseract
# and what it links (network, TLS, archive libraries) would be most of an idle agent's memory.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
# Tesseract's engine threads through OpenMP; the recogniser turns that off per engine.
find_package(OpenMP REQUIRED COMPONENTS CXX)
file(GLOB KEMU_TESSERACT_SOURCES CONFIGURE_DEPENDS src/platform/tesseract/*.cpp)
add_library(kemu_tesseract STATIC ${KEMU_TESSERACT_SOURCES})
set_target_properties(kemu_tesseract PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(kemu_tesseract PUBLIC src)
target_link_libraries(kemu_tesseract PUBLIC PkgConfig::TESSERACT Threads::Threads
  PRIVATE OpenMP::OpenMP_CXX)
add_library(kemu_text MODULE src/platform/textmodule/entry.cpp)
set_target_properties(kemu_text PROPERTIES PREFIX "" OUTPUT_NAME kemu-text
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(kemu_text PRIVATE kemu_tesseract)
target_link_libraries(kemu_backends PUBLIC ${CMAKE_DL_LIBS})
target_compile_definitions(kemu_backends PRIVATE KEMU_TEXT_MODULE_BUILT="$<TARGET_FILE:kemu_text>")
add_dependencies(kemu_backends kemu_text)
# Where the agent looks for it: lib/kemu beside its bin folder, whatever the system calls lib.
install(TARGETS kemu_text LIBRARY DESTINATION lib/kemu)

# The simulated desktop's chat-window renderer draws with cairo and its text with FreeType.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(kemu_backends PUBLIC PkgConfig::CAIRO PkgConfig::FREETYPE)

# Image codecs and scaling (src/platform/imaging).
pkg_check_modules(KEMU_IMAGING REQUIRED IMPORTED_TARGET libpng libjpeg libtiff-4 cairo zlib)
target_link_libraries(kemu_backends PUBLIC PkgConfig::KEMU_IMAGING)

# The Linux desktop: X11 with its extensions, AT-SPI for accessibility, GIO for desktop files and
# the session bus, libpulse for per-application audio. Built where every one is found.
set(KEMU_LINUX_BUILT OFF)
if(KEMU_LINUX AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(KEMU_LINUX_LIBS IMPORTED_TARGET
    atspi-2 gobject-2.0 glib-2.0 gio-2.0 gio-unix-2.0
    x11 xcb xtst xcomposite xdamage xfixes xres xscrnsaver xrandr libpulse)
  if(KEMU_LINUX_LIBS_FOUND)
    set(KEMU_LINUX_BUILT ON)
    file(GLOB KEMU_LINUX_SOURCES CONFIGURE_DEPENDS src/platform/linux/*.cpp)
    target_sources(kemu_backends PRIVATE ${KEMU_LINUX_SOURCES})
    target_link_libraries(kemu_backends PUBLIC PkgConfig::KEMU_LINUX_LIBS)
    target_compile_definitions(kemu_backends PRIVATE KEMU_HAVE_LINUX=1)
  else()
    message(STATUS "kemu: the Linux desktop backend is left out (its libraries were not found)")
  endif()
endif()
