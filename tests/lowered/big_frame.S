// A function in assembly, with a 4 KiB frame that no canary or stack probe
// guards, compiled as part of the program.
#if defined(__x86_64__)
  .text
  .globl elapsed_big_frame
elapsed_big_frame:
  sub $4096, %rsp
  add $4096, %rsp
  ret
#endif
  .section .note.GNU-stack,"",%progbits
