// gdosint.S - the interrupt gateway on real-mode DOS.
//
//   int16_t gdosint(int16_t intno, const intregs *in, intregs *out);
//
// The contract is the same as on every machine: interrupt 0 issues
// nothing; DS and ES fields of 0 leave DS at the program's data segment
// and ES as it is; the status is 0 for a clear carry, else AX, or 99 when
// AX is 0; the output image is written whole, its DS the program's data
// segment. The routine keeps the stack it had before the service in two
// words of its own code, and writes the interrupt number into its one INT
// instruction, which it finds from its own return address. It is called
// as the compiler calls: 32-bit return address and argument slots, EBX,
// ESI, EDI and EBP kept.
        .code16
        .section .text.gdosint, "ax"
        .globl gdosint
        // intregs: ds es si di ah al bh bl ch cl dh dl, one word each.
        .set I_DS, 0
        .set I_ES, 2
        .set I_SI, 4
        .set I_DI, 6
        .set I_AH, 8
        .set I_AL, 10
        .set I_BH, 12
        .set I_BL, 14
        .set I_CH, 16
        .set I_CL, 18
        .set I_DH, 20
        .set I_DL, 22
        .set NO_CODE, 99                // a failure without an error code
gdosint:
        jmp     start
saved_ss: .word 0
saved_sp: .word 0
start:
        pushl   %ebp
        movl    %esp, %ebp
        push    %es
        push    %ds
        pushl   %edi
        pushl   %esi
        pushl   %ebx                    // the service returns BX
        pushw   $0                      // the status, at -18(%ebp)
        movw    8(%ebp), %ax
        testw   %ax, %ax
        jz      number0

        // The number byte of the INT below, found from where we are.
        call    here
here:   popw    %bx
        movb    %al, %cs:(intnum - here)(%bx)
        jmp     1f                      // let the processor see the new byte
1:
        movw    12(%ebp), %si           // the input image
        movw    I_DI(%si), %di
        movb    I_AH(%si), %ah
        movb    I_AL(%si), %al
        movb    I_BH(%si), %bh
        movb    I_BL(%si), %bl
        movb    I_CH(%si), %ch
        movb    I_CL(%si), %cl
        movb    I_DH(%si), %dh
        movb    I_DL(%si), %dl
        cmpw    $0, I_ES(%si)
        je      2f
        movw    I_ES(%si), %es
2:
        pushl   %ebp                    // the service may change BP and DS
        push    %ds
        movw    I_DS(%si), %bp
        movw    I_SI(%si), %si
        testw   %bp, %bp
        jz      3f
        movw    %bp, %ds
3:
        movw    %ss, %cs:saved_ss
        movw    %sp, %cs:saved_sp
        clc
        .byte   0xCD                    // INT number
intnum: .byte   0
        // Whatever the service did to SS:SP, the stack is ours again.
        cli
        movw    %cs:saved_ss, %ss
        movw    %cs:saved_sp, %sp
        sti
        movzwl  %sp, %esp
        pop     %ds
        popl    %ebp
        jnc     4f
        movw    %ax, -18(%ebp)
        testw   %ax, %ax
        jnz     4f
        movw    $NO_CODE, -18(%ebp)
4:
        // The output image: every field written, byte fields zero-extended.
        push    %di
        movw    16(%ebp), %di
        movw    %ds, I_DS(%di)          // the program's, never the service's
        movw    %es, I_ES(%di)
        movw    %si, I_SI(%di)
        popw    I_DI(%di)
        movzbw  %ah, %si
        movw    %si, I_AH(%di)
        movzbw  %al, %si
        movw    %si, I_AL(%di)
        movzbw  %bh, %si
        movw    %si, I_BH(%di)
        movzbw  %bl, %si
        movw    %si, I_BL(%di)
        movzbw  %ch, %si
        movw    %si, I_CH(%di)
        movzbw  %cl, %si
        movw    %si, I_CL(%di)
        movzbw  %dh, %si
        movw    %si, I_DH(%di)
        movzbw  %dl, %si
        movw    %si, I_DL(%di)
        jmp     done

number0:
        // No service: the input is not read, the output is cleared.
        movw    16(%ebp), %di
        movw    %ds, I_DS(%di)
        movw    $0, I_ES(%di)
        movw    $0, I_SI(%di)
        movw    $0, I_DI(%di)
        movw    $0, I_AH(%di)
        movw    $0, I_AL(%di)
        movw    $0, I_BH(%di)
        movw    $0, I_BL(%di)
        movw    $0, I_CH(%di)
        movw    $0, I_CL(%di)
        movw    $0, I_DH(%di)
        movw    $0, I_DL(%di)

done:
        popw    %ax                     // the status
        popl    %ebx
        popl    %esi
        popl    %edi
        pop     %ds
        pop     %es
        popl    %ebp
        movswl  %ax, %eax
        cld
        retl

        .section .note.GNU-stack, "", @progbits
