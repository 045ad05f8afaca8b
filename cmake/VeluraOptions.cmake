# Compiler settings shared by every target of the project.

# The bakes and resamplers must give the same bytes on every compiler and machine: no fused
# multiply-add may change the rounding of a product and a sum.
add_compile_options(-ffp-contract=off)

if(VELURA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELURA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELURA_FUZZ needs clang (libFuzzer)")
  endif()
  # Libraries carry coverage counters; only the fuzz executables link the libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# velura_defaults(target): warnings for the project's own code. Shadowed names and C casts are
# warned everywhere; the tests, benchmarks and fuzz targets are spared the narrowing warnings,
# which there only flag deliberate truncations of random numbers and byte literals.
function(velura_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wold-style-cast)
  if(VELURA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# velura_program_warnings(target): the program's own libraries and executables also warn on
# every conversion that can lose a value. Sign conversions are left out: an index that is an
# int by the file formats' own definitions meets size_t at every container access.
function(velura_program_warnings target)
  target_compile_options(${target} PRIVATE -Wconversion -Wno-sign-conversion)
endfunction()
