# Warnings for every target of the project; third-party code is not compiled here.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
                    -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion
                    -Wformat=2 -Wimplicit-fallthrough)
if(QRIB_WERROR)
  add_compile_options(-Werror)
endif()
