# velmora_warnings(<target>): the warnings every target of ours is compiled with (errors with
# VELMORA_WERROR, on in the default preset). Shared by the Linux tree and the Windows runner tree.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(VELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
