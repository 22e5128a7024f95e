# System libraries behind the framework's audio-format and image modules (Debian's framework
# package uses the system's FLAC, Ogg Vorbis, PNG and JPEG libraries instead of bundled copies).
find_package(PkgConfig REQUIRED)
pkg_check_modules(VARNOTTE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
pkg_check_modules(VARNOTTE_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg)
add_library(varnotte_codecs INTERFACE)
target_link_libraries(varnotte_codecs INTERFACE PkgConfig::VARNOTTE_CODECS PkgConfig::VARNOTTE_IMAGE_CODECS)
