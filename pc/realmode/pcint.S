// pcint.S - pc_int, the seam's software interrupt on real-mode DOS.
//
//   void pc_int(uint8_t n, pcregs *r);
//
// Called as the compiler calls (32-bit return address, arguments in 32-bit
// stack slots, EBX ESI EDI EBP kept). The INT instruction's number byte is
// rewritten before each call; SS and SP are kept in code-segment words so
// that the stack is ours again whatever the service did to it.
        .code16
        .section .text.pc_int, "ax"
        .globl pc_int
        // pcregs: ax bx cx dx si di ds es carry zero, one word each.
        .set R_AX, 0
        .set R_BX, 2
        .set R_CX, 4
        .set R_DX, 6
        .set R_SI, 8
        .set R_DI, 10
        .set R_DS, 12
        .set R_ES, 14
        .set R_CARRY, 16
        .set R_ZERO, 18
pc_int:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        movb    8(%ebp), %al
        movb    %al, %cs:number
        jmp     1f                      // let the processor see the new byte
1:      movw    12(%ebp), %bx
        pushl   %ebp                    // a service may change BP
        push    %bx                     // r, for after the service
        movw    R_ES(%bx), %es
        movw    R_AX(%bx), %ax
        movw    R_CX(%bx), %cx
        movw    R_DX(%bx), %dx
        movw    R_SI(%bx), %si
        movw    R_DI(%bx), %di
        pushw   R_DS(%bx)
        movw    R_BX(%bx), %bx
        popw    %ds
        movw    %ss, %cs:saved_ss
        movw    %sp, %cs:saved_sp
        clc
        .byte   0xCD                    // INT number
number: .byte   0
        // From here on no instruction may touch the carry or zero flag
        // until both are stored.
        cli
        movw    %cs:saved_ss, %ss
        movw    %cs:saved_sp, %sp
        sti
        movzwl  %sp, %esp
        push    %ds                     // the service's DS and BX
        push    %bx
        push    %cs                     // a .COM's data lie in its code segment
        popw    %ds
        movw    %sp, %bp
        movw    4(%bp), %bx             // r
        movw    %ax, R_AX(%bx)
        popw    R_BX(%bx)
        popw    R_DS(%bx)
        movw    %cx, R_CX(%bx)
        movw    %dx, R_DX(%bx)
        movw    %si, R_SI(%bx)
        movw    %di, R_DI(%bx)
        movw    %es, R_ES(%bx)
        movw    $0, R_CARRY(%bx)
        setc    R_CARRY(%bx)
        movw    $0, R_ZERO(%bx)
        setz    R_ZERO(%bx)
        popw    %bx
        popl    %ebp
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        cld
        retl
saved_ss: .word 0
saved_sp: .word 0

        .section .note.GNU-stack, "", @progbits
