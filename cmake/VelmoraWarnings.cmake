# velmora_warnings(<target>): the warnings every target of ours is compiled with (errors in
# the ci preset). Shared by the Linux tree and the Windows runner tree.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(VELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
