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
        // The compiled code needs a 386: say so on an 8086 or a 286 rather
        // than run into an instruction they do not have. Flags bits 12 to
        // 15 stay set on an 8086 and clear on a 286 in real mode; a 386
        // keeps what is written. Only 8086 instructions until then.
        pushf
        popw    %ax
        movw    %ax, %cx
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      no386
        movw    %cx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        testw   $0xF000, %ax
        jz      no386
        pushw   %cx
        popf
        // DOS puts the stack at the top of what memory it gave us.
        cmpw    $__stack_floor, %sp
        jb      nomem
        movzwl  %sp, %esp
        // Zero .bss: DOS leaves there whatever memory held.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        // Where the stack starts: the heap ends its room below (malloc).
        movw    %sp, __stack_top
        // Static constructors, through 32-bit calls as the compiler makes.
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        calll   *(%si)
        addw    $4, %si
        jmp     1b
        // main(argc, argv), the arguments from the command tail.
2:      calll   dos_main
        pushl   %eax
        calll   exit
        // exit does not return.

no386:  movw    $need386, %dx
        movb    $1, %al
        jmp     fail
nomem:  movw    $needmem, %dx
        movb    $8, %al                 // MS-DOS: insufficient memory
fail:   pushw   %ax
        movb    $0x09, %ah              // print a $-terminated text
        int     $0x21
        popw    %ax
        movb    $0x4C, %ah
        int     $0x21
need386: .ascii "This program needs a 386 or later.\r\n$"
needmem: .ascii "Not enough memory for this program.\r\n$"

        .bss
        .globl  __stack_top
        .balign 2
__stack_top:
        .word   0

        .section .note.GNU-stack, "", @progbits
