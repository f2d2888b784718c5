// crt0.S - start-up of a .COM program.
//
// DOS enters at 100h with CS = DS = ES = SS, SP near the end of the
// segment and the direction flag unknown. The compiled code addresses the
// stack through ESP and assumes DF clear and a zeroed .bss.
        .code16
        .section .start, "ax"
        .globl _start
_start:
        cld
        movzwl  %sp, %esp
        // Zero .bss: DOS leaves there whatever memory held.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        // Static constructors, through 32-bit calls as the compiler makes.
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        calll   *(%si)
        addw    $4, %si
        jmp     1b
2:      calll   main
        pushl   %eax
        calll   exit
        // exit does not return.

        .section .note.GNU-stack, "", @progbits
