# The macOS backend, built on Apple hosts only: Objective-C++ under ARC, linked against the
# system frameworks, chosen by default (KEMU_PLATFORM=macos), with the agent's Info.plist
# embedded in the binary so that the permission prompts name it.
enable_language(OBJCXX)
set(CMAKE_OBJCXX_STANDARD 20)
set(CMAKE_OBJCXX_STANDARD_REQUIRED ON)

file(GLOB KEMU_MACOS_SOURCES CONFIGURE_DEPENDS
  src/platform/macos/*.mm src/platform/macos/glue/*.cpp)
target_sources(kemu_backends PRIVATE ${KEMU_MACOS_SOURCES})
target_compile_options(kemu_backends PRIVATE
  $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-arc -Wunguarded-availability-new>)
target_compile_definitions(kemu_backends PRIVATE KEMU_WITH_MACOS)
target_link_libraries(kemu_backends PUBLIC
  "-framework Foundation" "-framework AppKit" "-framework ApplicationServices"
  "-framework CoreGraphics" "-framework CoreMedia" "-framework CoreAudio"
  "-framework ScreenCaptureKit" "-framework Vision")

configure_file(packaging/macos/Info.plist ${CMAKE_BINARY_DIR}/Info.plist @ONLY)
target_link_options(kemu PRIVATE
  "LINKER:-sectcreate,__TEXT,__info_plist,${CMAKE_BINARY_DIR}/Info.plist")
