# Sanitizers for every target of the build tree: VARNOTTE_SANITIZERS=ON gives AddressSanitizer and
# UndefinedBehaviorSanitizer, =thread gives ThreadSanitizer (the two cannot share a program).
# GCC leaves float-cast-overflow (a float beyond an integer type's range converted to it) out of
# "undefined", so it is named on its own.
if(VARNOTTE_SANITIZERS STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(VARNOTTE_SANITIZERS)
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
