# System libraries behind the framework's audio-format and image modules (Debian's framework
# package uses the system's FLAC, Ogg Vorbis, PNG and JPEG libraries instead of bundled copies).
if(WIN32)
    # Static Windows builds of libpng and libjpeg made by scripts/windows-build.sh, and zlib from
    # the MinGW-w64 sysroot. The audio-format codecs are left out: the system reads and writes no
    # audio files, so FLAC and Ogg Vorbis support would only add code nobody calls.
    set(VARNOTTE_WINDOWS_DEPS "" CACHE PATH "Prefix of the static Windows builds of libpng and libjpeg")
    find_library(VARNOTTE_WINDOWS_PNG NAMES libpng16.a PATHS ${VARNOTTE_WINDOWS_DEPS}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_library(VARNOTTE_WINDOWS_JPEG NAMES libjpeg.a PATHS ${VARNOTTE_WINDOWS_DEPS}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_library(VARNOTTE_WINDOWS_ZLIB NAMES libz.a REQUIRED)
    add_library(varnotte_codecs INTERFACE)
    target_include_directories(varnotte_codecs SYSTEM INTERFACE ${VARNOTTE_WINDOWS_DEPS}/include)
    target_link_libraries(varnotte_codecs INTERFACE ${VARNOTTE_WINDOWS_PNG} ${VARNOTTE_WINDOWS_JPEG} ${VARNOTTE_WINDOWS_ZLIB})
    target_compile_definitions(varnotte_codecs INTERFACE JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
    return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(VARNOTTE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
pkg_check_modules(VARNOTTE_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg)
add_library(varnotte_codecs INTERFACE)
target_link_libraries(varnotte_codecs INTERFACE PkgConfig::VARNOTTE_CODECS PkgConfig::VARNOTTE_IMAGE_CODECS)
