# Sanitizers for every target of the build tree: VARNOTTE_SANITIZERS=ON gives AddressSanitizer and
# UndefinedBehaviorSanitizer, =thread gives ThreadSanitizer (the two cannot share a program).
if(VARNOTTE_SANITIZERS STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(VARNOTTE_SANITIZERS)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
