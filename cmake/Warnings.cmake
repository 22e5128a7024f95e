# The framework's recommended warnings, as errors, on the project's own sources only: the
# framework's module sources keep the compiler's defaults (GCC 12 reports false positives there).
set(VARNOTTE_WARNING_OPTIONS
    -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized
    -Wunused-parameter -Wsign-compare -Wsign-conversion -Wunreachable-code
    -Wcast-align -Wno-implicit-fallthrough -Wno-maybe-uninitialized
    -Wno-ignored-qualifiers -Wswitch-enum -Wredundant-decls -Wno-strict-overflow -Wshadow
    -Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant
    -Wno-dangling-pointer -Werror)

# Source properties are per directory: call it in every directory that builds a target from the files.
function(varnotte_own_warnings)
    set_source_files_properties(${ARGN}
        PROPERTIES COMPILE_OPTIONS "${VARNOTTE_WARNING_OPTIONS}")
endfunction()
